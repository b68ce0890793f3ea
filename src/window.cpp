#include "window.h"

#include <cassert>

namespace casegen {

void StretchWindow::Extend(const std::int64_t* values, std::int64_t begin,
                           std::int64_t end) {
  assert(begin >= left_ && begin <= end);
  // Kept in locals: the loads from `values` could alias the members.
  const std::uint64_t limit = limit_;
  std::int64_t left = left_;
  std::uint64_t sum = sum_;
  std::uint64_t stretches = stretches_;
  std::int64_t right = begin;
  while (right < end) {
    assert(values[right] >= 1);
    const std::uint64_t value = static_cast<std::uint64_t>(values[right]);
    if (value > limit) {
      // A value above the limit empties the window, as does each one above
      // it that follows, adding no stretch. A run longer than one is passed
      // over by find_ where given.
      ++right;
      if (find_ != nullptr && right < end) {
        const std::uint64_t next = static_cast<std::uint64_t>(values[right]);
        if (next > limit) right = find_(values, right + 1, end, limit);
      }
      sum = 0;
      left = right;
      continue;
    }
    // The stretches that end at `right`: values leave from the left until
    // the window fits.
    sum += value;
    while (sum > limit) {
      sum -= static_cast<std::uint64_t>(values[left]);
      ++left;
    }
    ++right;
    stretches += static_cast<std::uint64_t>(right - left);
  }
  left_ = left;
  sum_ = sum;
  stretches_ = stretches;
}

std::int64_t CountStretches(const std::int64_t* values, std::int64_t count,
                            std::int64_t limit) {
  if (count <= 0) return 0;
  StretchWindow window(limit);
  window.Extend(values, 0, count);
  return static_cast<std::int64_t>(window.stretches() %
                                   static_cast<std::uint64_t>(kAnswerModulus));
}

}  // namespace casegen
