// The AVX-512 kernels of the window: the finder, eight values a compare,
// the chains, eight right ends a block, and the ranked chains, four right
// ends a block against eight candidates. Each
// matches the portable code of StretchWindow (window.h, window_chains.h,
// window_ranks.h).

#include <cassert>
#include <cstdint>

#include "kernels.h"
#include "simd.h"
#include "window_chains.h"
#include "window_ranks.h"

#ifdef CASEGEN_X86_KERNELS

namespace casegen {
namespace kernels_internal {

CASEGEN_BEGIN_AVX512_CODE

CASEGEN_AVX512_TARGET std::int64_t FindFittingAvx512(const std::int64_t* values,
                                                     std::int64_t from,
                                                     std::int64_t end,
                                                     std::uint64_t limit) {
  const __m512i lv = _mm512_set1_epi64(static_cast<long long>(limit));
  std::int64_t j = from;
  for (; j + 8 <= end; j += 8) {
    const __mmask8 fits =
        _mm512_cmple_epu64_mask(_mm512_loadu_si512(values + j), lv);
    if (fits != 0) return j + __builtin_ctz(fits);
  }
  for (; j < end; ++j) {
    if (static_cast<std::uint64_t>(values[j]) <= limit) break;
  }
  return j;
}

namespace {

// Inclusive prefix sums of the eight lanes.
CASEGEN_AVX512_TARGET inline __m512i PrefixSums(__m512i x) {
  const __m512i zero = _mm512_setzero_si512();
  x = _mm512_add_epi64(x, _mm512_alignr_epi64(x, zero, 7));
  x = _mm512_add_epi64(x, _mm512_alignr_epi64(x, zero, 6));
  return _mm512_add_epi64(x, _mm512_alignr_epi64(x, zero, 4));
}

CASEGEN_AVX512_TARGET inline __m512i LaneSeven(__m512i x) {
  return _mm512_permutexvar_epi64(_mm512_set1_epi64(7), x);
}

// Values below this keep every sum of a block from wrapping: the window
// sum before a block is at most the limit (below 2^63), and eight, or
// sixteen, values below 2^59 add less than 2^63.
constexpr std::uint64_t kSmallValue = std::uint64_t{1} << 59;

// The next eight right ends of chain c at once, where its window leaves at
// most sixteen values over those eight ends. With T_k the window sum up
// to right end r + k if no value left, and D_k = T_k - limit where that is
// positive (else 0), right end r + k drops c_k = [D_k > 0] + #{i : Q_i <
// D_k} values, Q_i the sum of the window's first i + 1 values: lane k of
// *below gains #{i : Q_i < D_k}, which c.stretches owes (subtracted once
// at the end). Returns false, changing nothing, where the block does not
// fit: the caller steps those ends one by one.
CASEGEN_AVX512_TARGET inline bool Block(const std::int64_t* values,
                                        std::uint64_t limit, std::int64_t end,
                                        WindowChain& c, __m512i* below) {
  const std::int64_t right = c.right;
  const std::int64_t left = c.left;
  if (left + 16 > end) return false;
  const __m512i w = _mm512_loadu_si512(values + right);
  const __m512i u0 = _mm512_loadu_si512(values + left);
  const __m512i u1 = _mm512_loadu_si512(values + left + 8);
  const __m512i any = _mm512_or_si512(_mm512_or_si512(w, u0), u1);
  if (_mm512_cmpge_epu64_mask(
          any, _mm512_set1_epi64(static_cast<long long>(kSmallValue)))) {
    return false;
  }
  const __m512i limits = _mm512_set1_epi64(static_cast<long long>(limit));
  const __m512i sums = _mm512_add_epi64(
      _mm512_set1_epi64(static_cast<long long>(c.sum)), PrefixSums(w));
  const __mmask8 over = _mm512_cmpgt_epu64_mask(sums, limits);
  const __m512i excess = _mm512_maskz_sub_epi64(over, sums, limits);
  const __m512i q0 = PrefixSums(u0);
  const __m512i q1 = _mm512_add_epi64(PrefixSums(u1), LaneSeven(q0));
  // The last end's count first: it moves the window, and it says whether
  // sixteen candidates were enough.
  const __m512i last_excess = LaneSeven(excess);
  const int dropped =
      ((over >> 7) & 1) +
      __builtin_popcount(_mm512_cmplt_epu64_mask(q0, last_excess)) +
      __builtin_popcount(_mm512_cmplt_epu64_mask(q1, last_excess));
  if (dropped == 17) return false;
  // Kept in registers throughout: a value stored from a vector and read
  // back at once would wait for the store.
  const __m512i one = _mm512_set1_epi64(1);
  __m512i counts = *below;
  for (int i = 0; i < 16; ++i) {
    const __m512i q =
        _mm512_permutexvar_epi64(_mm512_set1_epi64(i % 8), i < 8 ? q0 : q1);
    counts = _mm512_mask_add_epi64(counts, _mm512_cmplt_epu64_mask(q, excess),
                                   counts, one);
  }
  *below = counts;
  // Ends r .. r + 7 each count their end + 1 - left - c_k.
  c.stretches += static_cast<std::uint64_t>(8 * (right + 1 - left) + 28) -
                 static_cast<std::uint64_t>(__builtin_popcount(over));
  // The new window: the last sum less the first `dropped` values.
  const __m512i gone = _mm512_maskz_permutex2var_epi64(
      dropped == 0 ? 0 : 1, q0, _mm512_set1_epi64(dropped - 1), q1);
  c.sum = static_cast<std::uint64_t>(_mm_cvtsi128_si64(
      _mm512_castsi512_si128(_mm512_sub_epi64(LaneSeven(sums), gone))));
  c.left = left + dropped;
  c.right = right + 8;
  return true;
}

}  // namespace

CASEGEN_AVX512_TARGET void RunChainsAvx512(const std::int64_t* values,
                                           std::uint64_t limit,
                                           std::int64_t end,
                                           std::int64_t length,
                                           WindowChain* chains) {
  __m512i below[kWindowChains];
  for (__m512i& b : below) b = _mm512_setzero_si512();
  std::int64_t done = 0;
  for (; done + 8 <= length; done += 8) {
    for (int k = 0; k < kWindowChains; ++k) {
      if (!Block(values, limit, end, chains[k], &below[k])) {
        for (int j = 0; j < 8; ++j) StepChain(values, limit, chains[k]);
      }
    }
  }
  for (; done < length; ++done) {
    for (int k = 0; k < kWindowChains; ++k) {
      StepChain(values, limit, chains[k]);
    }
  }
  for (int k = 0; k < kWindowChains; ++k) {
    chains[k].stretches -=
        static_cast<std::uint64_t>(_mm512_reduce_add_epi64(below[k]));
  }
}

CASEGEN_AVX512_TARGET std::int64_t SumValuesAvx512(const std::int64_t* values,
                                                   std::int64_t count,
                                                   std::int64_t sum,
                                                   std::int64_t* sums) {
  // Each step's own prefix sums come first; only the carry's add waits on
  // the last step.
  __m512i carry = _mm512_set1_epi64(sum);
  std::int64_t i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m512i own = PrefixSums(_mm512_loadu_si512(values + i));
    _mm512_storeu_si512(sums + i, _mm512_add_epi64(own, carry));
    carry = _mm512_add_epi64(carry, LaneSeven(own));
  }
  sum = _mm_cvtsi128_si64(_mm512_castsi512_si128(carry));
  return SumValuesPortable(values + i, count - i, sum, sums + i);
}

namespace {

// The next four right ends of ranked chain c: each end's count of
// candidates below its due, eight candidates at a time from the window's
// first value, added up in the lanes of *below. Each candidate is compared
// as sum + limit < the end's prefix sum: both are below 2^63, unsigned.
CASEGEN_AVX512_TARGET inline void RankBlock(const std::int64_t* sums,
                                            __m512i limits, RankChain& c,
                                            __m512i& below) {
  const std::int64_t* const ends = sums + c.right + 1;
  std::int64_t left = c.left;
  c.lefts += static_cast<std::uint64_t>(4 * left);
  const __m512i one = _mm512_set1_epi64(1);
  for (;;) {
    const __m512i a = _mm512_add_epi64(_mm512_loadu_si512(sums + left), limits);
    // The last end first: its count moves the window.
    const __mmask8 a3 = _mm512_cmplt_epu64_mask(a, _mm512_set1_epi64(ends[3]));
    const int gone = __builtin_popcount(a3);
    const __mmask8 a0 = _mm512_cmplt_epu64_mask(a, _mm512_set1_epi64(ends[0]));
    const __mmask8 a1 = _mm512_cmplt_epu64_mask(a, _mm512_set1_epi64(ends[1]));
    const __mmask8 a2 = _mm512_cmplt_epu64_mask(a, _mm512_set1_epi64(ends[2]));
    below = _mm512_mask_add_epi64(below, a0, below, one);
    below = _mm512_mask_add_epi64(below, a1, below, one);
    below = _mm512_mask_add_epi64(below, a2, below, one);
    below = _mm512_mask_add_epi64(below, a3, below, one);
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

CASEGEN_AVX512_TARGET void RunRanksAvx512(const std::int64_t* sums,
                                          std::int64_t limit,
                                          std::int64_t length,
                                          RankChain* chains) {
  assert(limit >= 0 && limit < kRankSumCeiling);
  const __m512i limits = _mm512_set1_epi64(limit);
  __m512i below[kRankChains];
  for (__m512i& b : below) b = _mm512_setzero_si512();
  std::int64_t done = 0;
  for (; done + 4 <= length; done += 4) {
    for (int k = 0; k < kRankChains; ++k) {
      RankBlock(sums, limits, chains[k], below[k]);
    }
  }
  for (int k = 0; k < kRankChains; ++k) {
    chains[k].lefts +=
        static_cast<std::uint64_t>(_mm512_reduce_add_epi64(below[k]));
  }
  for (; done < length; ++done) {
    for (int k = 0; k < kRankChains; ++k) StepRank(sums, limit, chains[k]);
  }
}

CASEGEN_END_AVX512_CODE

}  // namespace kernels_internal
}  // namespace casegen

#endif  // CASEGEN_X86_KERNELS
