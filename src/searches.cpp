#include "searches.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <new>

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
  constexpr std::size_t kSide = 8;
  if (n < kSide) return CountBySearchesFrom(prefix, 0, n, limit);
  // The top words of p[0..n], p[0] among them, as the AVX2 searches keep
  // them: half the bytes the probes reach, and no p[0] to pick out.
  const std::unique_ptr<std::uint32_t[]> table(new (std::nothrow)
                                                   std::uint32_t[n + 1]);
  if (!table) return CountBySearchesFrom(prefix, 0, n, limit);
  std::uint32_t* const tops = table.get();
  tops[0] = 0;
  for (std::size_t i = 0; i < n; ++i) {
    tops[i + 1] =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(prefix[i]) >> 32);
  }
  // A probe's top words decide it unless their difference less the
  // limit's is 0 or 1, or their difference is the least signed word (see
  // searches_avx2.cpp); such a probe is made again in 64 bits.
  const auto top = static_cast<std::uint32_t>(limit >> 32);
  const std::uint32_t edge = 0x80000000u - top;
  const std::uint64_t low = static_cast<std::uint64_t>(limit) + 1;
  const std::uint64_t width = static_cast<std::uint64_t>(INT64_MAX) - low + 1;
  // Several searches a step, without branches but for those rare probes:
  // the processor then runs their probes side by side, where one search
  // at a time waits on each guess it got wrong (about every other probe).
  // Measured about 0.45 of the time of CountBySearchesFrom on a million
  // right ends.
  std::uint64_t count = 0;
  std::size_t first = 0;
  for (; first + kSide <= n; first += kSide) {
    std::size_t lo[kSide], hi[kSide];
    std::uint32_t end[kSide];
    for (std::size_t k = 0; k < kSide; ++k) {
      lo[k] = 0;
      hi[k] = first + k + 1;
      end[k] = tops[first + k + 1];
    }
    // As kSearchBlock's: each search takes the most steps of the block,
    // one that has ended probing lo again and staying.
    const int steps = 64 - __builtin_clzll(first + kSide);
    for (int step = 0; step < steps; ++step) {
#pragma GCC unroll 8
      for (std::size_t k = 0; k < kSide; ++k) {
        const std::size_t mid = lo[k] + ((hi[k] - lo[k]) >> 1);
        const std::uint32_t gap = end[k] - tops[mid];
        const std::uint32_t from_top = gap - top;
        // gap > top, both read as signed.
        std::size_t above =
            std::size_t{0} -
            static_cast<std::size_t>((gap ^ 0x80000000u) > (top ^ 0x80000000u));
        if (__builtin_expect(from_top < 2 || from_top == edge, 0)) {
          const std::uint64_t from =
              mid == 0 ? 0 : static_cast<std::uint64_t>(prefix[mid - 1]);
          above =
              std::size_t{0} -
              static_cast<std::size_t>(
                  static_cast<std::uint64_t>(prefix[first + k]) - from - low <
                  width);
        }
        lo[k] += (mid + 1 - lo[k]) & above;
        hi[k] = mid + ((hi[k] - mid) & above);
      }
    }
    for (std::size_t k = 0; k < kSide; ++k) count += first + k + 1 - lo[k];
  }
  return count + CountBySearchesFrom(prefix, first, n, limit);
}

}  // namespace casegen
