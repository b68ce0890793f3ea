#ifndef CASEGEN_WINDOW_CHAINS_H_
#define CASEGEN_WINDOW_CHAINS_H_

// The chains of the window's chained mode (window.h), shared by the
// portable code and the levels' kernels that run them. Internal to the
// library.

#include <cstdint>

#include "window.h"

namespace casegen {

// One chain of right ends: the window [left, right) and its sum.
struct WindowChain {
  std::int64_t right;
  std::int64_t left;
  std::uint64_t sum;
  std::uint64_t stretches;
};

// Takes values[c.right] into chain c and counts the stretches that end
// there. Precondition: c.left <= c.right, sum(values[c.left..c.right)) is
// c.sum and at most the limit.
inline void StepChain(const std::int64_t* values, std::uint64_t limit,
                      WindowChain& c) {
  const std::int64_t right = c.right;
  std::int64_t left = c.left;
  std::uint64_t sum = c.sum + static_cast<std::uint64_t>(values[right]);
  // Up to two values leave without a branch, by masks. The second
  // candidate is read only within the window (it is used only where the
  // first left and the window is still over the limit, so it is never past
  // `right`).
  const std::uint64_t first = static_cast<std::uint64_t>(values[left]);
  const std::uint64_t second =
      static_cast<std::uint64_t>(values[left + (left < right)]);
  const std::uint64_t out1 = 0 - static_cast<std::uint64_t>(sum > limit);
  sum -= first & out1;
  const std::uint64_t out2 = 0 - static_cast<std::uint64_t>(sum > limit);
  sum -= second & out2;
  left -= static_cast<std::int64_t>(out1) + static_cast<std::int64_t>(out2);
  while (sum > limit) {
    sum -= static_cast<std::uint64_t>(values[left]);
    ++left;
  }
  c.right = right + 1;
  c.left = left;
  c.sum = sum;
  c.stretches += static_cast<std::uint64_t>(right + 1 - left);
}

// The chains a run is cut into.
inline constexpr int kWindowChains = 4;

}  // namespace casegen

#endif  // CASEGEN_WINDOW_CHAINS_H_
