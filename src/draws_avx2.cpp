// The AVX2 draws: sixteen values a step as two vectors of eight 32-bit
// lanes, the 64 draws behind them by jump-ahead, for bounds whose
// dividends all stay below 2^31; wider bounds take the portable draws.
// Matches DrawValues (value.h) value for value.

#include <cassert>
#include <cstdint>

#include "kernels.h"
#include "lane_draws.h"
#include "simd.h"
#include "value.h"

#ifdef CASEGEN_X86_KERNELS

namespace casegen {
namespace {

using lane_draws::kJumps;
using lane_draws::kStepValues;

// Every dividend t * d (t <= m, d <= 32767) is below 2^31 up to here, so
// the signed conversion to single precision rounds each exactly as the
// AVX-512 path's unsigned one does, and the same bias and one correction
// make every remainder exact.
constexpr std::uint64_t kLargestLaneBound = 0x7FFFFFFF / 32767;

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

// The value formula in 32-bit lanes: steps before kFirstReduced take no
// remainder.
template <int kFirstReduced>
CASEGEN_AVX2_TARGET void DrawLanes(Rng& rng, std::uint32_t m,
                                   std::int64_t* values, std::int64_t count) {
  const __m256 inverse = _mm256_set1_ps(1.0f / static_cast<float>(m));
  const __m256i mv = _mm256_set1_epi32(static_cast<int>(m));
  const __m256i one = _mm256_set1_epi32(1);
  const LaneDraws draws;
  std::uint32_t state = rng.state();
  std::int64_t j = 0;
  for (; j + kStepValues <= count; j += kStepValues) {
    __m256i d[4][2];
    draws.Next(&state, d);
    for (int h = 0; h < 2; ++h) {
      __m256i t = kFirstReduced == 0 ? ModLanes(d[0][h], inverse, mv) : d[0][h];
      t = _mm256_add_epi32(t, one);
      for (int k = 1; k < 4; ++k) {
        t = _mm256_add_epi32(
            ModLanes(_mm256_mullo_epi32(t, d[k][h]), inverse, mv), one);
      }
      __m256i* out = reinterpret_cast<__m256i*>(values + j + 8 * h);
      _mm256_storeu_si256(out,
                          _mm256_cvtepu32_epi64(_mm256_castsi256_si128(t)));
      _mm256_storeu_si256(
          out + 1, _mm256_cvtepu32_epi64(_mm256_extracti128_si256(t, 1)));
    }
  }
  rng = Rng(state);
  // The last few values the plain way, from where the lanes stopped.
  if (j < count) DrawValues(rng, m, values + j, count - j);
}

}  // namespace

namespace kernels_internal {

void DrawValuesAvx2(Rng& rng, std::uint64_t m, std::int64_t* values,
                    std::int64_t count) {
  assert(m >= 1 && m <= (std::uint64_t{1} << 63));
  if (m > kLargestLaneBound) {
    DrawValues(rng, m, values, count);
    return;
  }
  // ClassifyBound: every such bound is narrow, and above 32767 the first
  // step cannot reduce.
  const BoundClass bound = ClassifyBound(m);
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
