#include "searches.h"

#include <cassert>
#include <cstdint>

namespace casegen {

std::uint64_t CountBySearchesFrom(const std::int64_t* prefix, std::size_t from,
                                  std::size_t n, std::int64_t limit) {
  assert(limit >= 0);
  auto p = [prefix](std::size_t i) {
    return i == 0 ? std::uint64_t{0}
                  : static_cast<std::uint64_t>(prefix[i - 1]);
  };
  // Above the limit read as signed: from limit + 1 to 2^63 - 1 unsigned.
  const std::uint64_t low = static_cast<std::uint64_t>(limit) + 1;
  const std::uint64_t width = static_cast<std::uint64_t>(INT64_MAX) - low + 1;
  std::uint64_t count = 0;
  for (std::size_t right = from; right < n; ++right) {
    const std::uint64_t end = static_cast<std::uint64_t>(prefix[right]);
    std::size_t lo = 0, hi = right + 1;
    // The branches follow the program's: the processor runs ahead on its
    // guesses, which measured faster than one search without branches.
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (end - p(mid) - low < width) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    count += right + 1 - lo;
  }
  return count;
}

std::uint64_t CountBySearchesPortable(const std::int64_t* prefix, std::size_t n,
                                      std::int64_t limit) {
  assert(limit >= 0);
  // Several searches a step, without branches: the processor then runs
  // their probes side by side, where one search at a time waits on each
  // guess it got wrong (about every other probe). Measured about half the
  // time of CountBySearchesFrom on a million right ends.
  constexpr std::size_t kSide = 8;
  const std::uint64_t low = static_cast<std::uint64_t>(limit) + 1;
  const std::uint64_t width = static_cast<std::uint64_t>(INT64_MAX) - low + 1;
  std::uint64_t count = 0;
  std::size_t first = 0;
  for (; first + kSide <= n; first += kSide) {
    std::size_t lo[kSide], hi[kSide];
    std::uint64_t end[kSide];  // p[r + 1] - low
    for (std::size_t k = 0; k < kSide; ++k) {
      lo[k] = 0;
      hi[k] = first + k + 1;
      end[k] = static_cast<std::uint64_t>(prefix[first + k]) - low;
    }
    // As kSearchBlock's: each search takes the most steps of the block,
    // one that has ended probing lo again and staying.
    const int steps = 64 - __builtin_clzll(first + kSide);
    for (int step = 0; step < steps; ++step) {
#pragma GCC unroll 8
      for (std::size_t k = 0; k < kSide; ++k) {
        const std::size_t mid = lo[k] + ((hi[k] - lo[k]) >> 1);
        // p[mid], p[0] = 0 being no entry of the table.
        const std::uint64_t at = static_cast<std::uint64_t>(
            prefix[mid - 1 + static_cast<std::size_t>(mid == 0)]);
        const std::uint64_t p = mid == 0 ? 0 : at;
        const std::size_t above =
            std::size_t{0} - static_cast<std::size_t>(end[k] - p < width);
        lo[k] += (mid + 1 - lo[k]) & above;
        hi[k] = mid + ((hi[k] - mid) & above);
      }
    }
    for (std::size_t k = 0; k < kSide; ++k) count += first + k + 1 - lo[k];
  }
  return count + CountBySearchesFrom(prefix, first, n, limit);
}

}  // namespace casegen
