// The AVX-512 draws: sixteen values a step in vector lanes, the 64 draws
// behind them by jump-ahead. Matches DrawValues (draws.h) value for value.

#include <cassert>
#include <cstdint>

#include "draws.h"
#include "kernels.h"
#include "lane_draws.h"
#include "simd.h"

#ifdef CASEGEN_X86_KERNELS

namespace casegen {
namespace {

CASEGEN_BEGIN_AVX512_CODE

using lane_draws::kJumps;
using lane_draws::kStepValues;

// The 64 draws of the next sixteen values, four vectors of sixteen 32-bit
// lanes: lane i of draw k is the k-th draw of value i.
class LaneDraws {
 public:
  CASEGEN_AVX512_TARGET LaneDraws() {
    for (int k = 0; k < 4; ++k) {
      multiplier_[k] = _mm512_load_si512(kJumps.multiplier[k]);
      increment_[k] = _mm512_load_si512(kJumps.increment[k]);
    }
  }

  // Fills d[0..3] from `state` and moves it past the 64 draws.
  CASEGEN_AVX512_TARGET void Next(std::uint32_t* state, __m512i d[4]) const {
    const __m512i s = _mm512_set1_epi32(static_cast<int>(*state));
    const __m512i low15 = _mm512_set1_epi32(0x7FFF);
    for (int k = 0; k < 4; ++k) {
      const __m512i x = _mm512_add_epi32(_mm512_mullo_epi32(s, multiplier_[k]),
                                         increment_[k]);
      d[k] = _mm512_and_si512(_mm512_srli_epi32(x, 16), low15);
    }
    *state = *state * kJumps.all.multiplier + kJumps.all.increment;
  }

 private:
  __m512i multiplier_[4];
  __m512i increment_[4];
};

// x mod m in each 32-bit lane, for a dividend of the value formula with
// m <= kLargest32BitBound (x < 2^32, x / m < 2^15). The single-precision
// estimate of x / m is off by less than 2^-7.4; biased up by 2^-7 it lies
// above x / m and below the next quotient but one, so its whole part is
// the quotient or one more, and one correction makes the remainder exact.
CASEGEN_AVX512_TARGET inline __m512i ModLanes(__m512i x, __m512 inverse,
                                              __m512i m) {
  const __m512 estimate =
      _mm512_fmadd_ps(_mm512_cvtepu32_ps(x), inverse, _mm512_set1_ps(0x1p-7f));
  const __m512i q = _mm512_cvttps_epu32(estimate);
  // |r| <= m < 2^31 as a signed lane: add m where negative.
  const __m512i r = _mm512_sub_epi32(x, _mm512_mullo_epi32(q, m));
  return _mm512_mask_add_epi32(r, _mm512_movepi32_mask(r), r, m);
}

// Draws values[0..count) a step of sixteen at a time: store(d, out) makes
// the sixteen values at out from their draws d[0..3]; the last few values
// are drawn the plain way, from where the lanes stopped.
template <typename Store>
CASEGEN_AVX512_TARGET inline void DrawInSteps(Rng& rng, std::uint64_t m,
                                              std::int64_t* values,
                                              std::int64_t count, Store store) {
  const LaneDraws draws;
  std::uint32_t state = rng.state();
  std::int64_t j = 0;
  for (; j + kStepValues <= count; j += kStepValues) {
    __m512i d[4];
    draws.Next(&state, d);
    store(d, values + j);
  }
  rng = Rng(state);
  if (j < count) {
    DrawValues(rng, m, values + j, count - j);
  }
}

// The value formula in 32-bit lanes for a bound whose dividends all fit:
// steps before kFirstReduced take no remainder.
template <int kFirstReduced>
CASEGEN_AVX512_TARGET void DrawLanes(Rng& rng, std::uint32_t m,
                                     std::int64_t* values, std::int64_t count) {
  const __m512 inverse = _mm512_set1_ps(1.0f / static_cast<float>(m));
  const __m512i mv = _mm512_set1_epi32(static_cast<int>(m));
  const __m512i one = _mm512_set1_epi32(1);
  DrawInSteps(
      rng, m, values, count,
      [&](const __m512i d[4], std::int64_t* out) CASEGEN_AVX512_TARGET {
        __m512i t = kFirstReduced == 0 ? ModLanes(d[0], inverse, mv) : d[0];
        t = _mm512_add_epi32(t, one);
        for (int k = 1; k < 4; ++k) {
          t = _mm512_add_epi32(
              ModLanes(_mm512_mullo_epi32(t, d[k]), inverse, mv), one);
        }
        _mm512_storeu_si512(out,
                            _mm512_cvtepu32_epi64(_mm512_castsi512_si256(t)));
        _mm512_storeu_si512(
            out + 8, _mm512_cvtepu32_epi64(_mm512_extracti64x4_epi64(t, 1)));
      });
}

// x mod m in each 64-bit lane, for a dividend of the value formula
// (x < 2^63, x / m < 2^15): from a double-precision reciprocal corrected
// once each way.
CASEGEN_AVX512_TARGET inline __m512i ModWideLanes(__m512i x, __m512d inverse,
                                                  __m512i m) {
  const __m512d estimate =
      _mm512_mul_pd(_mm512_maskz_cvtepu64_pd(0xFF, x), inverse);
  const __m512i q = _mm512_maskz_cvttpd_epu64(0xFF, estimate);
  __m512i r = _mm512_sub_epi64(x, _mm512_mullo_epi64(q, m));
  r = _mm512_mask_add_epi64(
      r, _mm512_cmplt_epi64_mask(r, _mm512_setzero_si512()), r, m);
  return _mm512_mask_sub_epi64(r, _mm512_cmpge_epi64_mask(r, m), r, m);
}

// The value formula in 64-bit lanes, eight values from the draws d[0..3]
// (one 32-bit half of each): steps before kFirstReduced take no remainder;
// with kSubtract the last step's dividend is below 2m and one subtraction
// does.
template <int kFirstReduced, bool kSubtract>
CASEGEN_AVX512_TARGET inline __m512i WideValues(const __m256i narrow[4],
                                                __m512d inverse, __m512i m) {
  const __m512i one = _mm512_set1_epi64(1);
  __m512i t = _mm512_add_epi64(_mm512_cvtepu32_epi64(narrow[0]),
                               one);  // m > 32767: no remainder yet
  for (int k = 1; k < 4; ++k) {
    __m512i x = _mm512_mullo_epi64(t, _mm512_cvtepu32_epi64(narrow[k]));
    if (k >= kFirstReduced) {
      if (kSubtract && k == 3) {
        x = _mm512_mask_sub_epi64(x, _mm512_cmpge_epu64_mask(x, m), x, m);
      } else {
        x = ModWideLanes(x, inverse, m);
      }
    }
    t = _mm512_add_epi64(x, one);
  }
  return t;
}

// The value formula in 64-bit lanes for a bound whose dividends need more
// than 32 bits.
template <int kFirstReduced, bool kSubtract>
CASEGEN_AVX512_TARGET void DrawWideLanes(Rng& rng, std::uint64_t m,
                                         std::int64_t* values,
                                         std::int64_t count) {
  const __m512d inverse = _mm512_set1_pd(1.0 / static_cast<double>(m));
  const __m512i mv = _mm512_set1_epi64(static_cast<long long>(m));
  DrawInSteps(
      rng, m, values, count,
      [&](const __m512i d[4], std::int64_t* out) CASEGEN_AVX512_TARGET {
        __m256i low[4], high[4];
        for (int k = 0; k < 4; ++k) {
          low[k] = _mm512_castsi512_si256(d[k]);
          high[k] = _mm512_extracti64x4_epi64(d[k], 1);
        }
        _mm512_storeu_si512(
            out, WideValues<kFirstReduced, kSubtract>(low, inverse, mv));
        _mm512_storeu_si512(
            out + 8, WideValues<kFirstReduced, kSubtract>(high, inverse, mv));
      });
}

CASEGEN_END_AVX512_CODE

}  // namespace

namespace kernels_internal {

void DrawValuesAvx512(Rng& rng, std::uint64_t m, std::int64_t* values,
                      std::int64_t count) {
  assert(m >= 1 && m <= (std::uint64_t{1} << 63));
  const BoundClass bound = ClassifyBound(m);
  if (bound.narrow) {
    // Every dividend fits 32 bits; above 32767 the first step cannot
    // reduce.
    const std::uint32_t m32 = static_cast<std::uint32_t>(m);
    if (bound.first_reduced == 0) {
      DrawLanes<0>(rng, m32, values, count);
    } else {
      DrawLanes<1>(rng, m32, values, count);
    }
    return;
  }
  WithWideForm(bound, [&](auto first_reduced, auto subtract) {
    DrawWideLanes<decltype(first_reduced)::value, decltype(subtract)::value>(
        rng, m, values, count);
  });
}

}  // namespace kernels_internal
}  // namespace casegen

#endif  // CASEGEN_X86_KERNELS
