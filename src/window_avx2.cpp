// The AVX2 kernels of the window: the finder, four values a compare, and
// the ranked chains, four right ends a block. Each matches the portable
// code of StretchWindow (window.h, window_ranks.h).

#include <cassert>
#include <cstdint>

#include "kernels.h"
#include "simd.h"
#include "window_ranks.h"

#ifdef CASEGEN_X86_KERNELS

namespace casegen {
namespace kernels_internal {

CASEGEN_AVX2_TARGET std::int64_t FindFittingAvx2(const std::int64_t* values,
                                                 std::int64_t from,
                                                 std::int64_t end,
                                                 std::uint64_t limit) {
  assert(from <= end);
  // Values are below 2^63 and so is the limit (it comes from a signed
  // one): the signed compare is the unsigned one.
  assert(limit < (std::uint64_t{1} << 63));
  const __m256i lv = _mm256_set1_epi64x(static_cast<long long>(limit));
  std::int64_t j = from;
  for (; j + 4 <= end; j += 4) {
    const __m256i v =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + j));
    const unsigned above = static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(v, lv))));
    if (above != 0xF) return j + __builtin_ctz(~above);
  }
  for (; j < end; ++j) {
    if (static_cast<std::uint64_t>(values[j]) <= limit) break;
  }
  return j;
}

CASEGEN_AVX2_TARGET std::int64_t SumValuesAvx2(const std::int64_t* values,
                                               std::int64_t count,
                                               std::int64_t sum,
                                               std::int64_t* sums) {
  // Each step's own prefix sums come first; only the carry's add waits on
  // the last step.
  const __m256i zero = _mm256_setzero_si256();
  __m256i carry = _mm256_set1_epi64x(sum);
  std::int64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    __m256i own =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i));
    // Lanes shifted up by one, then by two, zeros coming in.
    own = _mm256_add_epi64(
        own,
        _mm256_blend_epi32(_mm256_permute4x64_epi64(own, 0x90), zero, 0x03));
    own = _mm256_add_epi64(
        own,
        _mm256_blend_epi32(_mm256_permute4x64_epi64(own, 0x40), zero, 0x0F));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i),
                        _mm256_add_epi64(own, carry));
    carry = _mm256_add_epi64(carry, _mm256_permute4x64_epi64(own, 0xFF));
  }
  sum = _mm_cvtsi128_si64(_mm256_castsi256_si128(carry));
  return SumValuesPortable(values + i, count - i, sum, sums + i);
}

namespace {

// The next four right ends of ranked chain c: each end's count of
// candidates below its due, eight candidates at a time from the window's
// first value, added up in the lanes of `below`. Each candidate is compared
// as sum + limit < the end's prefix sum: both are below 2^63, so the
// signed compare is exact.
CASEGEN_AVX2_TARGET inline void RankBlock(const std::int64_t* sums,
                                          __m256i limits, RankChain& c,
                                          __m256i& below) {
  const std::int64_t* const ends = sums + c.right + 1;
  std::int64_t left = c.left;
  c.lefts += static_cast<std::uint64_t>(4 * left);
  for (;;) {
    const __m256i a = _mm256_add_epi64(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + left)),
        limits);
    const __m256i b = _mm256_add_epi64(
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sums + left + 4)),
        limits);
    // The last end first: its count moves the window.
    const __m256i last = _mm256_set1_epi64x(ends[3]);
    const __m256i a3 = _mm256_cmpgt_epi64(last, a);
    const __m256i b3 = _mm256_cmpgt_epi64(last, b);
    const int gone = __builtin_popcount(static_cast<unsigned>(
                         _mm256_movemask_pd(_mm256_castsi256_pd(a3)))) +
                     __builtin_popcount(static_cast<unsigned>(
                         _mm256_movemask_pd(_mm256_castsi256_pd(b3))));
    // Each true compare is -1: subtracting counts it.
    __m256i t = _mm256_add_epi64(a3, b3);
    for (int k = 0; k < 3; ++k) {
      const __m256i end = _mm256_set1_epi64x(ends[k]);
      t = _mm256_add_epi64(t, _mm256_add_epi64(_mm256_cmpgt_epi64(end, a),
                                               _mm256_cmpgt_epi64(end, b)));
    }
    below = _mm256_sub_epi64(below, t);
    if (gone < 8) {
      left += gone;
      break;
    }
    // Every candidate left: the next eight (within the last end's window,
    // or the pad).
    left += 8;
  }
  c.left = left;
  c.right += 4;
}

}  // namespace

CASEGEN_AVX2_TARGET void RunRanksAvx2(const std::int64_t* sums,
                                      std::int64_t limit, std::int64_t length,
                                      RankChain* chains) {
  assert(limit >= 0 && limit < kRankSumCeiling);
  const __m256i limits = _mm256_set1_epi64x(limit);
  __m256i below[kRankChains];
  for (__m256i& b : below) b = _mm256_setzero_si256();
  std::int64_t done = 0;
  for (; done + 4 <= length; done += 4) {
    for (int k = 0; k < kRankChains; ++k) {
      RankBlock(sums, limits, chains[k], below[k]);
    }
  }
  for (int k = 0; k < kRankChains; ++k) {
    alignas(32) std::int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), below[k]);
    chains[k].lefts +=
        static_cast<std::uint64_t>(lanes[0] + lanes[1] + lanes[2] + lanes[3]);
  }
  for (; done < length; ++done) {
    for (int k = 0; k < kRankChains; ++k) StepRank(sums, limit, chains[k]);
  }
}

}  // namespace kernels_internal
}  // namespace casegen

#endif  // CASEGEN_X86_KERNELS
