#ifndef CASEGEN_SEARCHES_H_
#define CASEGEN_SEARCHES_H_

// The binary searches of a program that keeps signed 64-bit prefix sums
// (prefix64 in the report): where the sums wrap, each search's outcome
// hangs on its exact probes, so each one is run as the program runs it.
// One implementation per processor level (searches_avx2.cpp,
// searches_avx512.cpp), each tested against the portable one here.

#include <cstddef>
#include <cstdint>

namespace casegen {

// The searches run side by side by the vector levels: a block of right
// ends whose probe states stay in registers. Each takes as many steps as
// the block's longest: a search that has ended (lo = hi) probes lo, which
// is not above the limit (it is r + 1, whose difference is 0, or a probe
// that was not above), so the step leaves it as it was.
inline constexpr std::size_t kSearchBlock = 64;

// The sum of r + 1 over the block's right ends r = first .. first + 63:
// each search adds r + 1 less where it ends.
constexpr std::uint64_t BlockRightEnds(std::size_t first) {
  return kSearchBlock * first + kSearchBlock * (kSearchBlock + 1) / 2;
}

// The sum over right ends r in [0, n) of r + 1 - lo, where lo is where the
// program's search ends: lo = 0, hi = r + 1; while lo < hi, mid = lo +
// (hi - lo) / 2, and lo = mid + 1 when p[r + 1] - p[mid] (wrapping, read
// as signed) is above `limit`, else hi = mid. `prefix[i]` holds p[i + 1]'s
// bits; p[0] = 0. Precondition: limit >= 0.
std::uint64_t CountBySearchesPortable(const std::int64_t* prefix, std::size_t n,
                                      std::int64_t limit);

// The portable searches of right ends [from, n): what the vector levels
// run for the right ends after their last whole block.
std::uint64_t CountBySearchesFrom(const std::int64_t* prefix, std::size_t from,
                                  std::size_t n, std::int64_t limit);

}  // namespace casegen

#endif  // CASEGEN_SEARCHES_H_
