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
  for (std::int64_t right = begin; right < end; ++right) {
    assert(values[right] >= 1 && values[right] <= (std::int64_t{1} << 62));
    const std::uint64_t value = static_cast<std::uint64_t>(values[right]);
    // The stretches that end at `right`: a value above the limit empties
    // the window at once; else values leave from the left until it fits.
    if (value > limit) {
      sum = 0;
      left = right + 1;
    } else {
      sum += value;
      while (sum > limit) {
        sum -= static_cast<std::uint64_t>(values[left]);
        ++left;
      }
    }
    stretches += static_cast<std::uint64_t>(right + 1 - left);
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
