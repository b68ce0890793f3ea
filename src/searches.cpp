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
    // guesses, which measured faster than a search without branches.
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
  return CountBySearchesFrom(prefix, 0, n, limit);
}

}  // namespace casegen
