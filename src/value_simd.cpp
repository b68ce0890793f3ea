#include "value_simd.h"

#include <cassert>

#include "value.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CASEGEN_VECTOR_DRAWS 1
#endif

namespace casegen {
namespace {

bool g_allowed = true;

#ifdef CASEGEN_VECTOR_DRAWS

bool ProcessorHasAvx512() {
  // __builtin_cpu_supports also checks that the system saves the registers.
  static const bool has =
      __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
  return has;
}

// The jump-ahead constants of the 32 draws behind eight values: lane i of
// kJump[k] takes a state to the one draw 4i + k + 1 comes from.
struct Jumps {
  alignas(32) std::uint32_t multiplier[4][8];
  alignas(32) std::uint32_t increment[4][8];
  rng_internal::Jump all;  // the 32 draws of eight values at once
};

constexpr Jumps MakeJumps() {
  Jumps jumps{};
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 8; ++i) {
      const rng_internal::Jump jump = rng_internal::JumpOf(4 * i + k + 1);
      jumps.multiplier[k][i] = jump.multiplier;
      jumps.increment[k][i] = jump.increment;
    }
  }
  jumps.all = rng_internal::JumpOf(32);
  return jumps;
}
constexpr Jumps kJumps = MakeJumps();

// (The maskz forms, with every lane kept, because GCC 12's plain forms warn
// of an uninitialized value inside its own headers.)
//
// x mod m in each lane, x < 2^32: the quotient from a double-precision
// reciprocal is off by at most one (its error is below 2^-20), and one
// correction each way makes the remainder exact.
__attribute__((target("avx512f,avx512vl"))) inline __m256i ModLanes(
    __m256i x, __m512d inverse, __m256i m, __m256i m_minus_1) {
  const __m512d estimate =
      _mm512_mul_pd(_mm512_maskz_cvtepu32_pd(0xFF, x), inverse);
  const __m256i q = _mm512_maskz_cvttpd_epu32(0xFF, estimate);
  __m256i r = _mm256_sub_epi32(x, _mm256_mullo_epi32(q, m));
  // |r| < 2m < 2^18 as a signed lane: add m where negative, take m away
  // where at least m.
  r = _mm256_add_epi32(r, _mm256_and_si256(_mm256_srai_epi32(r, 31), m));
  r = _mm256_sub_epi32(r,
                       _mm256_and_si256(_mm256_cmpgt_epi32(r, m_minus_1), m));
  return r;
}

template <int kFirstReduced>
__attribute__((target("avx512f,avx512vl"))) void DrawLanes(Rng& rng,
                                                           std::uint32_t m,
                                                           std::int64_t* values,
                                                           std::int64_t count) {
  const __m512d inverse = _mm512_set1_pd(1.0 / static_cast<double>(m));
  const __m256i mv = _mm256_set1_epi32(static_cast<int>(m));
  const __m256i m_minus_1 = _mm256_set1_epi32(static_cast<int>(m - 1));
  const __m256i one = _mm256_set1_epi32(1);
  const __m256i low15 = _mm256_set1_epi32(0x7FFF);
  __m256i multiplier[4];
  __m256i increment[4];
  for (int k = 0; k < 4; ++k) {
    multiplier[k] = _mm256_load_si256(
        reinterpret_cast<const __m256i*>(kJumps.multiplier[k]));
    increment[k] = _mm256_load_si256(
        reinterpret_cast<const __m256i*>(kJumps.increment[k]));
  }
  std::uint32_t state = rng.state();
  std::int64_t j = 0;
  for (; j + 8 <= count; j += 8) {
    const __m256i s = _mm256_set1_epi32(static_cast<int>(state));
    __m256i d[4];
    for (int k = 0; k < 4; ++k) {
      const __m256i x =
          _mm256_add_epi32(_mm256_mullo_epi32(s, multiplier[k]), increment[k]);
      d[k] = _mm256_and_si256(_mm256_srli_epi32(x, 16), low15);
    }
    state = state * kJumps.all.multiplier + kJumps.all.increment;
    __m256i t =
        kFirstReduced == 0 ? ModLanes(d[0], inverse, mv, m_minus_1) : d[0];
    t = _mm256_add_epi32(t, one);
    for (int k = 1; k < 4; ++k) {
      t = _mm256_add_epi32(
          ModLanes(_mm256_mullo_epi32(t, d[k]), inverse, mv, m_minus_1), one);
    }
    _mm512_storeu_si512(values + j, _mm512_maskz_cvtepu32_epi64(0xFF, t));
  }
  rng = Rng(state);
  // The last few values the plain way, from where the lanes stopped.
  if (j < count)
    DrawValues(rng, static_cast<std::int64_t>(m), values + j, count - j);
}

#endif  // CASEGEN_VECTOR_DRAWS

}  // namespace

bool HaveVectorDraws() {
#ifdef CASEGEN_VECTOR_DRAWS
  return g_allowed && ProcessorHasAvx512();
#else
  return false;
#endif
}

void AllowVectorDraws(bool allow) { g_allowed = allow; }

void DrawSmallVector(Rng& rng, std::uint32_t m, std::int64_t* values,
                     std::int64_t count) {
  assert(HaveVectorDraws());
  assert(m >= 1 && m <= value_internal::kLargest32BitBound);
#ifdef CASEGEN_VECTOR_DRAWS
  // Above 32767 the first step cannot reduce.
  if (m <= 32767) {
    DrawLanes<0>(rng, m, values, count);
  } else {
    DrawLanes<1>(rng, m, values, count);
  }
#else
  (void)rng;
  (void)values;
  (void)count;
#endif
}

}  // namespace casegen
