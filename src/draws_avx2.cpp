// The AVX2 draws: sixteen values a step, the 64 draws behind them by
// jump-ahead: in two vectors of eight 32-bit lanes for bounds whose
// dividends all stay below 2^31, else in four vectors of four 64-bit lanes.
// Matches DrawValues (draws.h) value for value.

#include <cassert>
#include <cstdint>

#include "draws.h"
#include "kernels.h"
#include "lane_draws.h"
#include "simd.h"

#ifdef CASEGEN_X86_KERNELS

namespace casegen {
namespace {

using lane_draws::kJumps;
using lane_draws::kStepValues;

// Every dividend t * d (t <= m, d <= 32767) is below 2^31 up to here, so
// the signed conversion to single precision rounds each exactly as the
// AVX-512 path's unsigned one does, and the same bias and one correction
// make every remainder exact.
constexpr std::uint64_t kLargestLaneBound = 0x7FFFFFFF / kLargestDraw;

// The 64 draws of the next sixteen values: d[k][h] holds the k-th draw of
// values 8h to 8h + 7.
class LaneDraws {
 public:
  CASEGEN_AVX2_TARGET LaneDraws() {
    for (int k = 0; k < 4; ++k) {
      for (int h = 0; h < 2; ++h) {
        multiplier_[k][h] = _mm256_load_si256(
            reinterpret_cast<const __m256i*>(kJumps.multiplier[k] + 8 * h));
        increment_[k][h] = _mm256_load_si256(
            reinterpret_cast<const __m256i*>(kJumps.increment[k] + 8 * h));
      }
    }
  }

  // Fills d from `state` and moves it past the 64 draws.
  CASEGEN_AVX2_TARGET void Next(std::uint32_t* state, __m256i d[4][2]) const {
    const __m256i s = _mm256_set1_epi32(static_cast<int>(*state));
    const __m256i low15 = _mm256_set1_epi32(0x7FFF);
    for (int k = 0; k < 4; ++k) {
      for (int h = 0; h < 2; ++h) {
        const __m256i x = _mm256_add_epi32(
            _mm256_mullo_epi32(s, multiplier_[k][h]), increment_[k][h]);
        d[k][h] = _mm256_and_si256(_mm256_srli_epi32(x, 16), low15);
      }
    }
    *state = *state * kJumps.all.multiplier + kJumps.all.increment;
  }

 private:
  __m256i multiplier_[4][2];
  __m256i increment_[4][2];
};

// x mod m in each 32-bit lane, for x < 2^31 and x / m < 2^15: the
// single-precision estimate of x / m, biased up by 2^-7, is the quotient
// or one more, and one correction makes the remainder exact.
CASEGEN_AVX2_TARGET inline __m256i ModLanes(__m256i x, __m256 inverse,
                                            __m256i m) {
  const __m256 estimate =
      _mm256_fmadd_ps(_mm256_cvtepi32_ps(x), inverse, _mm256_set1_ps(0x1p-7f));
  const __m256i q = _mm256_cvttps_epi32(estimate);
  // |r| <= m < 2^17 as a signed lane: add m where negative.
  const __m256i r = _mm256_sub_epi32(x, _mm256_mullo_epi32(q, m));
  return _mm256_add_epi32(r, _mm256_and_si256(m, _mm256_srai_epi32(r, 31)));
}

// Draws values[0..count) a step of sixteen at a time: store(d, out) makes
// the sixteen values at out from their draws d; the last few values are
// drawn the plain way, from where the lanes stopped.
template <typename Store>
CASEGEN_AVX2_TARGET inline void DrawInSteps(Rng& rng, std::uint64_t m,
                                            std::int64_t* values,
                                            std::int64_t count, Store store) {
  const LaneDraws draws;
  std::uint32_t state = rng.state();
  std::int64_t j = 0;
  for (; j + kStepValues <= count; j += kStepValues) {
    __m256i d[4][2];
    draws.Next(&state, d);
    store(d, values + j);
  }
  rng = Rng(state);
  if (j < count) DrawValues(rng, m, values + j, count - j);
}

// The value formula in 32-bit lanes: steps before kFirstReduced take no
// remainder.
template <int kFirstReduced>
CASEGEN_AVX2_TARGET void DrawLanes(Rng& rng, std::uint32_t m,
                                   std::int64_t* values, std::int64_t count) {
  const __m256 inverse = _mm256_set1_ps(1.0f / static_cast<float>(m));
  const __m256i mv = _mm256_set1_epi32(static_cast<int>(m));
  const __m256i one = _mm256_set1_epi32(1);
  DrawInSteps(
      rng, m, values, count,
      [&](const __m256i d[4][2], std::int64_t* out) CASEGEN_AVX2_TARGET {
        for (int h = 0; h < 2; ++h) {
          __m256i t =
              kFirstReduced == 0 ? ModLanes(d[0][h], inverse, mv) : d[0][h];
          t = _mm256_add_epi32(t, one);
          for (int k = 1; k < 4; ++k) {
            t = _mm256_add_epi32(
                ModLanes(_mm256_mullo_epi32(t, d[k][h]), inverse, mv), one);
          }
          __m256i* lanes = reinterpret_cast<__m256i*>(out + 8 * h);
          _mm256_storeu_si256(lanes,
                              _mm256_cvtepu32_epi64(_mm256_castsi256_si128(t)));
          _mm256_storeu_si256(
              lanes + 1, _mm256_cvtepu32_epi64(_mm256_extracti128_si256(t, 1)));
        }
      });
}

// x * d in each 64-bit lane, for d < 2^32 and a product below 2^64 (AVX2
// multiplies 32-bit halves only).
CASEGEN_AVX2_TARGET inline __m256i MultiplyLanes(__m256i x, __m256i d) {
  return _mm256_add_epi64(
      _mm256_mul_epu32(x, d),
      _mm256_slli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(x, 32), d), 32));
}

// x mod m in each 64-bit lane, for a dividend of the value formula with
// m <= kLargestProduct (x < 2^61, x / m < 2^15). x goes to double
// precision in two exact parts by the 2^52 trick (AVX2 converts no 64-bit
// integers); the estimate of x / m is then off by less than 2^-36, so its
// whole part is the quotient or one off either way, and one correction
// each way makes the remainder exact. With kNarrow (m < 2^32, so
// x < 2^47) x converts in one part and q * m is one 32-bit multiplication.
template <bool kNarrow>
CASEGEN_AVX2_TARGET inline __m256i ModWideLanes(__m256i x, __m256d inverse,
                                                __m256i m) {
  const __m256d magic = _mm256_set1_pd(0x1p52);
  const __m256i magic_bits = _mm256_castpd_si256(magic);
  __m256d dividend;
  if (kNarrow) {
    dividend = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(x, magic_bits)), magic);
  } else {
    const __m256d high =
        _mm256_sub_pd(_mm256_castsi256_pd(_mm256_or_si256(
                          _mm256_srli_epi64(x, 21), magic_bits)),
                      magic);
    const __m256d low = _mm256_sub_pd(
        _mm256_castsi256_pd(_mm256_or_si256(
            _mm256_and_si256(x, _mm256_set1_epi64x(0x1FFFFF)), magic_bits)),
        magic);
    dividend = _mm256_fmadd_pd(high, _mm256_set1_pd(0x1p21), low);
  }
  const __m256d whole = _mm256_round_pd(_mm256_mul_pd(dividend, inverse),
                                        _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  const __m256i q = _mm256_sub_epi64(
      _mm256_castpd_si256(_mm256_add_pd(whole, magic)), magic_bits);
  // q * m is at most x + m < 2^62: the 32-bit pieces cannot overflow.
  const __m256i product =
      kNarrow ? _mm256_mul_epu32(q, m) : MultiplyLanes(m, q);
  __m256i r = _mm256_sub_epi64(x, product);
  // |r| < 2m < 2^62: signed compares.
  r = _mm256_add_epi64(
      r, _mm256_and_si256(m, _mm256_cmpgt_epi64(_mm256_setzero_si256(), r)));
  return _mm256_sub_epi64(r, _mm256_andnot_si256(_mm256_cmpgt_epi64(m, r), m));
}

// The value formula in 64-bit lanes, four values from the draws d[0..3]
// (four 32-bit lanes of each): steps before kFirstReduced take no
// remainder (the first never does here: m > 65538); with kSubtract the
// last step's dividend is below 2m and one subtraction does.
template <int kFirstReduced, bool kSubtract, bool kNarrow>
CASEGEN_AVX2_TARGET inline __m256i WideValues(const __m128i d[4],
                                              __m256d inverse, __m256i m) {
  const __m256i one = _mm256_set1_epi64x(1);
  __m256i t = _mm256_add_epi64(_mm256_cvtepu32_epi64(d[0]), one);
  for (int k = 1; k < 4; ++k) {
    // With kNarrow every t is below 2^32: one 32-bit multiplication.
    const __m256i draw = _mm256_cvtepu32_epi64(d[k]);
    __m256i x = kNarrow ? _mm256_mul_epu32(t, draw) : MultiplyLanes(t, draw);
    if (k >= kFirstReduced) {
      if (kSubtract && k == 3) {
        // x < 2m < 2^62: a signed compare.
        x = _mm256_sub_epi64(x,
                             _mm256_andnot_si256(_mm256_cmpgt_epi64(m, x), m));
      } else {
        x = ModWideLanes<kNarrow>(x, inverse, m);
      }
    }
    t = _mm256_add_epi64(x, one);
  }
  return t;
}

// The value formula in 64-bit lanes for bounds above kLargestLaneBound;
// kNarrow for those below 2^32.
template <int kFirstReduced, bool kSubtract, bool kNarrow = false>
CASEGEN_AVX2_TARGET void DrawWideLanes(Rng& rng, std::uint64_t m,
                                       std::int64_t* values,
                                       std::int64_t count) {
  const __m256d inverse = _mm256_set1_pd(1.0 / static_cast<double>(m));
  const __m256i mv = _mm256_set1_epi64x(static_cast<long long>(m));
  DrawInSteps(
      rng, m, values, count,
      [&](const __m256i d[4][2], std::int64_t* out) CASEGEN_AVX2_TARGET {
        for (int quarter = 0; quarter < 4; ++quarter) {
          __m128i part[4];
          for (int k = 0; k < 4; ++k) {
            const __m256i eight = d[k][quarter / 2];
            part[k] = quarter % 2 == 0 ? _mm256_castsi256_si128(eight)
                                       : _mm256_extracti128_si256(eight, 1);
          }
          _mm256_storeu_si256(
              reinterpret_cast<__m256i*>(out + 4 * quarter),
              WideValues<kFirstReduced, kSubtract, kNarrow>(part, inverse, mv));
        }
      });
}

}  // namespace

namespace kernels_internal {

void DrawValuesAvx2(Rng& rng, std::uint64_t m, std::int64_t* values,
                    std::int64_t count) {
  assert(m >= 1 && m <= (std::uint64_t{1} << 63));
  const BoundClass bound = ClassifyBound(m);
  if (m > kLargestLaneBound) {
    // Above 65538 the first step never reduces; below 2^32 (every bound
    // reducing from the second step is) the lanes' products are narrow.
    const bool narrow = m < (std::uint64_t{1} << 32);
    WithWideForm(bound, [&](auto first_reduced, auto subtract) {
      constexpr int kFirstReduced = decltype(first_reduced)::value;
      constexpr bool kSubtract = decltype(subtract)::value;
      if (narrow) {
        DrawWideLanes<kFirstReduced, kSubtract, true>(rng, m, values, count);
      } else {
        DrawWideLanes<kFirstReduced, kSubtract, false>(rng, m, values, count);
      }
    });
    return;
  }
  // Every bound up to here is narrow, and above 32767 the first step
  // cannot reduce.
  assert(bound.narrow && bound.first_reduced <= 1);
  const std::uint32_t m32 = static_cast<std::uint32_t>(m);
  if (bound.first_reduced == 0) {
    DrawLanes<0>(rng, m32, values, count);
  } else {
    DrawLanes<1>(rng, m32, values, count);
  }
}

}  // namespace kernels_internal
}  // namespace casegen

#endif  // CASEGEN_X86_KERNELS
