#ifndef CASEGEN_TESTS_EDGE_VALUES_H_
#define CASEGEN_TESTS_EDGE_VALUES_H_

#include <cstdint>
#include <limits>
#include <vector>

#include "draws.h"

namespace casegen {

// Bounds at every edge of the value formula's fast paths: each side of
// where a step starts to reduce, of the 32-bit arithmetic, of the short
// text table, of the last step's single subtraction, every power of two and of
// ten, the ends of the 64-bit range, and the negatives of all.
inline std::vector<std::int64_t> EdgeBounds() {
  std::vector<std::int64_t> bounds = {
      1,
      2,
      3,
      7,
      32767,
      32768,
      32769,
      65537,  // the AVX2 lanes' last bounds: dividends below 2^31
      65538,
      65539,
      131075,
      131076,
      131077,
      9999,
      10000,
      1000000007,
      std::int64_t{1} << 32,
      (std::int64_t{1} << 32) + 1,
      static_cast<std::int64_t>(kLargestProduct / 2),
      static_cast<std::int64_t>(kLargestProduct / 2) + 1,
      static_cast<std::int64_t>(kLargestProduct) - 1,
      static_cast<std::int64_t>(kLargestProduct),
      static_cast<std::int64_t>(kLargestProduct) + 1,
      std::numeric_limits<std::int64_t>::max() - 1,
      std::numeric_limits<std::int64_t>::max(),
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::min() + 1};
  for (int bit = 1; bit < 63; ++bit) bounds.push_back(std::int64_t{1} << bit);
  std::int64_t power = 1;
  for (int digits = 1; digits <= 18; ++digits) {
    power *= 10;
    bounds.push_back(power);
  }
  const std::size_t positive = bounds.size();
  for (std::size_t i = 0; i < positive; ++i) {
    if (bounds[i] > 0) bounds.push_back(-bounds[i]);
  }
  return bounds;
}

}  // namespace casegen

#endif  // CASEGEN_TESTS_EDGE_VALUES_H_
