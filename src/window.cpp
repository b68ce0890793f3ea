#include "window.h"

#include <cassert>

namespace casegen {

std::int64_t CountStretches(const std::int64_t* values, std::int64_t count,
                            std::int64_t limit) {
  // Positive values never sum below zero, and a negative limit would walk
  // `left` past `right`.
  if (count <= 0 || limit < 0) return 0;
  // The sum is kept unsigned: it is at most `limit` before each addition, so
  // with a value of at most 2^62 it stays below 2^64 even when `limit` is
  // near 2^63 - 1, where a signed sum would overflow.
  const std::uint64_t ulimit = static_cast<std::uint64_t>(limit);
  std::uint64_t sum = 0;
  std::int64_t answer = 0;
  std::int64_t left = 0;
  for (std::int64_t right = 0; right < count;) {
    assert(values[right] >= 1 && values[right] <= (std::int64_t{1} << 62));
    sum += static_cast<std::uint64_t>(values[right]);
    ++right;
    while (sum > ulimit) {
      sum -= static_cast<std::uint64_t>(values[left]);
      ++left;
    }
    answer += right - left;
    if (answer >= kAnswerModulus) answer -= kAnswerModulus;
  }
  return answer;
}

}  // namespace casegen
