// The AVX2 searches: kSearchBlock right ends searched side by side, eight
// a register on the top 32 bits of each prefix sum, each step's probes
// gathered at once, every search taking the block's most steps (see
// kSearchBlock). Matches CountBySearchesPortable
// (searches.h).

#include <cassert>
#include <cstdint>
#include <memory>
#include <new>

#include "kernels.h"
#include "searches.h"
#include "simd.h"

#ifdef CASEGEN_X86_KERNELS

namespace casegen {
namespace kernels_internal {

CASEGEN_AVX2_TARGET std::uint64_t CountBySearchesAvx2(
    const std::int64_t* prefix, std::size_t n, std::int64_t limit) {
  assert(limit >= 0);
  assert(n < (std::size_t{1} << 31));
  // Not a whole block (nor, where n is 0, perhaps a table).
  if (n < kSearchBlock) return CountBySearchesFrom(prefix, 0, n, limit);
  constexpr std::size_t kLanes = 8;
  constexpr std::size_t kRegisters = kSearchBlock / kLanes;
  // The top words of p[0..n], p[0] among them: half the bytes a gather
  // reaches, and no probe of p[0] to mask. Where there is no memory for
  // it, the searches run on the table as it is, as the portable level's.
  const std::unique_ptr<std::int32_t[]> table(new (std::nothrow)
                                                  std::int32_t[n + 1]);
  if (!table) return CountBySearchesPortable(prefix, n, limit);
  std::int32_t* const tops = table.get();
  tops[0] = 0;
  for (std::size_t i = 0; i < n; ++i) {
    tops[i + 1] = static_cast<std::int32_t>(static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(prefix[i]) >> 32));
  }
  // A difference's top word is that of end's minus that of p, or one less
  // where the bottom words borrow. The difference is above the limit
  // where its top word, read as signed, is above the limit's, and not
  // where it is below: the two candidates decide it unless the top words'
  // difference is the limit's, one more, or the least signed word (whose
  // candidate one less is the greatest). Such a probe is rare: each lane
  // keeps the least of (gap - top) and (gap - top) ^ edge, unsigned,
  // which is 0 or 1 only where it met one of those words (or the word
  // beside the least), and a block where a lane did is searched again
  // exactly in 64 bits.
  const auto limit_top = static_cast<std::uint32_t>(limit >> 32);
  const __m256i top = _mm256_set1_epi32(static_cast<int>(limit_top));
  const __m256i edge = _mm256_set1_epi32(
      static_cast<int>(static_cast<std::uint32_t>(INT32_MIN) - limit_top));
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i lane = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
  std::uint64_t count = 0;
  std::size_t first = 0;
  for (; first + kSearchBlock <= n; first += kSearchBlock) {
    __m256i lo[kRegisters], hi[kRegisters], end[kRegisters];
    for (std::size_t k = 0; k < kRegisters; ++k) {
      const __m256i right = _mm256_add_epi32(
          _mm256_set1_epi32(static_cast<int>(first + kLanes * k)), lane);
      lo[k] = _mm256_setzero_si256();
      hi[k] = _mm256_add_epi32(right, one);
      end[k] = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(tops + first + kLanes * k + 1));
    }
    __m256i nearest = _mm256_set1_epi32(-1);
    // A search over r + 1 places takes at most bit_width(r + 1) steps.
    const int steps = 64 - __builtin_clzll(first + kSearchBlock);
    for (int step = 0; step < steps; ++step) {
      for (std::size_t k = 0; k < kRegisters; ++k) {
        const __m256i mid = _mm256_add_epi32(
            lo[k], _mm256_srli_epi32(_mm256_sub_epi32(hi[k], lo[k]), 1));
        // At the first step a register's probes, (r + 1) / 2 for eight
        // r in a row, lie within eight words from its first lane's: one
        // load.
        const __m256i p =
            step == 0
                ? _mm256_permutevar8x32_epi32(
                      _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                          tops + (first + kLanes * k + 1) / 2)),
                      _mm256_sub_epi32(mid, _mm256_set1_epi32(static_cast<int>(
                                                (first + kLanes * k + 1) / 2))))
                : _mm256_i32gather_epi32(tops, mid, 4);
        const __m256i gap = _mm256_sub_epi32(end[k], p);
        const __m256i above = _mm256_cmpgt_epi32(gap, top);
        const __m256i from_top = _mm256_sub_epi32(gap, top);
        nearest = _mm256_min_epu32(
            nearest,
            _mm256_min_epu32(from_top, _mm256_xor_si256(from_top, edge)));
        lo[k] = _mm256_blendv_epi8(lo[k], _mm256_add_epi32(mid, one), above);
        hi[k] = _mm256_blendv_epi8(mid, hi[k], above);
      }
    }
    // Some lane's least is 0 or 1: the top words did not decide it.
    if (_mm256_movemask_epi8(
            _mm256_cmpeq_epi32(_mm256_min_epu32(nearest, one), nearest)) != 0) {
      count += CountBySearchesFrom(prefix, first, first + kSearchBlock, limit);
      continue;
    }
    // Each lane's stop, at most n, summed in 64 bits.
    __m256i stops = _mm256_setzero_si256();
    for (const __m256i& at : lo) {
      stops = _mm256_add_epi64(
          stops, _mm256_add_epi64(
                     _mm256_cvtepu32_epi64(_mm256_castsi256_si128(at)),
                     _mm256_cvtepu32_epi64(_mm256_extracti128_si256(at, 1))));
    }
    alignas(32) std::uint64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), stops);
    count +=
        BlockRightEnds(first) - (lanes[0] + lanes[1] + lanes[2] + lanes[3]);
  }
  return count + CountBySearchesFrom(prefix, first, n, limit);
}

}  // namespace kernels_internal
}  // namespace casegen

#endif  // CASEGEN_X86_KERNELS
