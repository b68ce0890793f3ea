#include "vector.h"

#include <algorithm>
#include <cassert>

#include "decimal.h"
#include "value.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define CASEGEN_VECTOR_DRAWS 1  // the vector code is built
#endif

namespace casegen {
namespace {

bool g_allowed = true;

#ifdef CASEGEN_VECTOR_DRAWS

// GCC 12's AVX-512 headers fill a "don't care" operand from a variable
// initialized from itself, which its own warnings then report at every use
// of a plain intrinsic.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

bool ProcessorHasAvx512() {
  // __builtin_cpu_supports also checks that the system saves the registers.
  static const bool has = __builtin_cpu_supports("avx512f") &&
                          __builtin_cpu_supports("avx512vl") &&
                          __builtin_cpu_supports("avx512dq");
  return has;
}

bool ProcessorHasAvx512DigitOps() {
  static const bool has = ProcessorHasAvx512() &&
                          __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi2");
  return has;
}

// The instruction sets of the draws (ProcessorHasAvx512) and of the digits
// (ProcessorHasAvx512DigitOps).
#define CASEGEN_DRAW_TARGET __attribute__((target("avx512f,avx512vl,avx512dq")))
#define CASEGEN_DIGIT_TARGET \
  __attribute__((target("avx512f,avx512vl,avx512dq,avx512bw,avx512vbmi2")))

// q = x / d and x - q * d in each 64-bit lane, for x < 2^63 and x / d below
// 2^37. The estimate of x / d, from a double-precision reciprocal, is off
// by less than 2^-15; biased up by 2^-13 it lies above x / d and below the
// next quotient but one, so its whole part is the quotient or one more,
// and one correction makes both exact.
CASEGEN_DIGIT_TARGET inline void DivideLanes(__m512i x, double d,
                                             __m512i* quotient,
                                             __m512i* remainder) {
  const __m512i dv = _mm512_set1_epi64(static_cast<long long>(d));
  const __m512d estimate =
      _mm512_fmadd_pd(_mm512_maskz_cvtepu64_pd(0xFF, x), _mm512_set1_pd(1 / d),
                      _mm512_set1_pd(0x1p-13));
  const __m512i q = _mm512_maskz_cvttpd_epu64(0xFF, estimate);
  const __m512i r = _mm512_sub_epi64(x, _mm512_mullo_epi64(q, dv));
  const __mmask8 over = _mm512_cmplt_epi64_mask(r, _mm512_setzero_si512());
  *quotient = _mm512_mask_sub_epi64(q, over, q, _mm512_set1_epi64(1));
  *remainder = _mm512_mask_add_epi64(r, over, r, dv);
}

// Each 64-bit lane x < 10^8 as two 32-bit lanes, x / 10^4 in the low one
// and x % 10^4 in the high one.
CASEGEN_DIGIT_TARGET inline __m512i HalvesOf(__m512i x) {
  // x / 10^4 = x * 109951163 >> 40 for x < 10^8.
  const __m512i high =
      _mm512_srli_epi64(_mm512_mul_epu32(x, _mm512_set1_epi64(109951163)), 40);
  const __m512i low =
      _mm512_sub_epi64(x, _mm512_mul_epu32(high, _mm512_set1_epi64(10000)));
  return _mm512_or_si512(high, _mm512_slli_epi64(low, 32));
}

// The four ASCII digits of each 32-bit lane y < 10^4, with leading zeros,
// the first digit in the lane's lowest byte.
CASEGEN_DIGIT_TARGET inline __m512i FourDigitLanes(__m512i y) {
  // y / 100 = y * 5243 >> 19 for y < 10^4; then y / 100 in the low 16 bits
  // and y % 100 in the high ones is y * 2^16 - (y / 100) * (100 * 2^16 - 1).
  const __m512i hundreds =
      _mm512_srli_epi32(_mm512_mullo_epi32(y, _mm512_set1_epi32(5243)), 19);
  const __m512i pairs = _mm512_sub_epi32(
      _mm512_slli_epi32(y, 16),
      _mm512_mullo_epi32(hundreds, _mm512_set1_epi32(100 * 65536 - 1)));
  // Likewise in 16-bit lanes: z / 10 = z * 6554 >> 16 for z < 100. (The
  // barrier keeps the compiler from turning the multiplication by 2559
  // into four shifts and adds.)
  const __m512i tens = _mm512_mulhi_epu16(pairs, _mm512_set1_epi16(6554));
  __m512i ten_to_high = _mm512_set1_epi16(10 * 256 - 1);
  __asm__("" : "+v"(ten_to_high));
  const __m512i digits = _mm512_sub_epi16(
      _mm512_slli_epi16(pairs, 8), _mm512_mullo_epi16(tens, ten_to_high));
  return _mm512_add_epi8(digits, _mm512_set1_epi8('0'));
}

// Where each value's text begins in the 24 eight-byte lanes of a group:
// bit b of word k marks byte 64k + b, the first byte of a top lane.
constexpr std::uint64_t kTopStarts[3] = {
    1 | std::uint64_t{1} << 24 | std::uint64_t{1} << 48,
    std::uint64_t{1} << 8 | std::uint64_t{1} << 32 | std::uint64_t{1} << 56,
    std::uint64_t{1} << 16 | std::uint64_t{1} << 40};

// The text of eight values (each from 1 to 2^63 - 1), each followed by a
// blank, before it is packed. Each value is three lanes of eight bytes,
// its 24 digits with leading zeros: the top part (below 1000, so its first
// byte is always a zero, which holds the blank of the value before
// instead), then the middle and the bottom 8-digit parts. `keep` marks the
// bytes of the text: all but each value's leading zeros and the first
// blank, which belongs to the value before the group.
struct GroupText {
  __m512i lanes[3];
  std::uint64_t keep[3];
};

// Splits values[0..8) into their group text.
CASEGEN_DIGIT_TARGET inline void PrepareEight(const std::int64_t* values,
                                              GroupText* text) {
  const __m512i v = _mm512_loadu_si512(values);
  // Both quotients straight from v, so that neither waits on the other.
  __m512i rest, top, bottom, low;
  DivideLanes(v, 1e8, &rest, &bottom);  // rest = v / 10^8 < 2^37
  DivideLanes(v, 1e16, &top, &low);     // top = v / 10^16 < 1000
  const __m512i middle = _mm512_sub_epi64(
      rest, _mm512_mullo_epi64(top, _mm512_set1_epi64(100000000)));
  // The top part's digits fill the high half: "0000" then its four digits.
  const __m512i t = _mm512_xor_si512(FourDigitLanes(_mm512_slli_epi64(top, 32)),
                                     _mm512_set1_epi64(' ' ^ '0'));
  const __m512i m = FourDigitLanes(HalvesOf(middle));
  const __m512i b = FourDigitLanes(HalvesOf(bottom));
  // Lanes 0-7, 8-15 and 16-23 of the group: value i is lanes 3i to 3i + 2.
  __m512i* const lanes = text->lanes;
  lanes[0] = _mm512_mask_permutexvar_epi64(
      _mm512_permutex2var_epi64(t, _mm512_setr_epi64(0, 8, 0, 1, 9, 0, 2, 10),
                                m),
      0x24, _mm512_setr_epi64(0, 0, 0, 0, 0, 1, 0, 0), b);
  lanes[1] = _mm512_mask_permutexvar_epi64(
      _mm512_permutex2var_epi64(t, _mm512_setr_epi64(0, 3, 11, 0, 4, 12, 0, 5),
                                m),
      0x49, _mm512_setr_epi64(2, 0, 0, 3, 0, 0, 4, 0), b);
  lanes[2] = _mm512_mask_permutexvar_epi64(
      _mm512_permutex2var_epi64(m, _mm512_setr_epi64(5, 13, 0, 6, 14, 0, 7, 15),
                                b),
      0x24, _mm512_setr_epi64(0, 0, 6, 0, 0, 7, 0, 0), t);
  // The digits that are not '0', over the group's 192 bytes; subtracting
  // the bit after each start borrows through exactly that value's leading
  // zeros (every value has a digit that is not '0').
  std::uint64_t digits[3];
  for (int k = 0; k < 3; ++k) {
    digits[k] = _mm512_cmpneq_epi8_mask(lanes[k], _mm512_set1_epi8('0')) &
                ~kTopStarts[k];
  }
  unsigned long long borrowed[3];
  unsigned char borrow = 0;
  for (int k = 0; k < 3; ++k) {
    borrow =
        _subborrow_u64(borrow, digits[k], kTopStarts[k] << 1, &borrowed[k]);
  }
  for (int k = 0; k < 3; ++k) {
    // Leading zeros are the bits the subtraction set; the first blank
    // belongs to the value before the group.
    text->keep[k] = ~(borrowed[k] & ~digits[k]);
  }
  text->keep[0] &= ~std::uint64_t{1};
}

// Packs the group's text at out by three byte compressions, adds the last
// value's blank and returns the end of the text.
CASEGEN_DIGIT_TARGET inline char* StoreGroup(char* out, const GroupText& text) {
  for (int k = 0; k < 3; ++k) {
    _mm512_storeu_si512(
        out, _mm512_maskz_compress_epi8(text.keep[k], text.lanes[k]));
    out += __builtin_popcountll(text.keep[k]);
  }
  *out = ' ';
  return out + 1;
}

// Writes values[0..8 * groups), each followed by a blank, in one loop that
// keeps its constants in registers. Two groups are prepared before either
// is stored, so that their chains of dependent steps overlap.
CASEGEN_DIGIT_TARGET char* WriteGroups(char* out, const std::int64_t* values,
                                       std::size_t groups) {
  std::size_t g = 0;
  for (; g + 2 <= groups; g += 2) {
    GroupText first, second;
    PrepareEight(values + 8 * g, &first);
    PrepareEight(values + 8 * g + 8, &second);
    out = StoreGroup(out, first);
    out = StoreGroup(out, second);
  }
  if (g < groups) {
    GroupText last;
    PrepareEight(values + 8 * g, &last);
    out = StoreGroup(out, last);
  }
  return out;
}

// The values one step of the lane draws makes.
constexpr int kStepValues = 16;

// The jump-ahead constants of the 64 draws behind sixteen values: lane i
// of multiplier[k] and increment[k] takes a state to the one draw
// 4i + k + 1 comes from.
struct Jumps {
  alignas(64) std::uint32_t multiplier[4][kStepValues];
  alignas(64) std::uint32_t increment[4][kStepValues];
  rng_internal::Jump all;  // the 64 draws of a step at once
};

constexpr Jumps MakeJumps() {
  Jumps jumps{};
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < kStepValues; ++i) {
      const rng_internal::Jump jump = rng_internal::JumpOf(4 * i + k + 1);
      jumps.multiplier[k][i] = jump.multiplier;
      jumps.increment[k][i] = jump.increment;
    }
  }
  jumps.all = rng_internal::JumpOf(4 * kStepValues);
  return jumps;
}
constexpr Jumps kJumps = MakeJumps();

// The 64 draws of the next sixteen values, four vectors of sixteen 32-bit
// lanes: lane i of draw k is the k-th draw of value i.
class LaneDraws {
 public:
  CASEGEN_DRAW_TARGET LaneDraws() {
    for (int k = 0; k < 4; ++k) {
      multiplier_[k] = _mm512_load_si512(kJumps.multiplier[k]);
      increment_[k] = _mm512_load_si512(kJumps.increment[k]);
    }
  }

  // Fills d[0..3] from `state` and moves it past the 64 draws.
  CASEGEN_DRAW_TARGET void Next(std::uint32_t* state, __m512i d[4]) const {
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
CASEGEN_DRAW_TARGET inline __m512i ModLanes(__m512i x, __m512 inverse,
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
CASEGEN_DRAW_TARGET inline void DrawInSteps(Rng& rng, std::uint64_t m,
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
    DrawValues(rng, static_cast<std::int64_t>(m), values + j, count - j);
  }
}

// The value formula in 32-bit lanes for a bound whose dividends all fit:
// steps before kFirstReduced take no remainder.
template <int kFirstReduced>
CASEGEN_DRAW_TARGET void DrawLanes(Rng& rng, std::uint32_t m,
                                   std::int64_t* values, std::int64_t count) {
  const __m512 inverse = _mm512_set1_ps(1.0f / static_cast<float>(m));
  const __m512i mv = _mm512_set1_epi32(static_cast<int>(m));
  const __m512i one = _mm512_set1_epi32(1);
  DrawInSteps(
      rng, m, values, count,
      [&](const __m512i d[4], std::int64_t* out) CASEGEN_DRAW_TARGET {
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
CASEGEN_DRAW_TARGET inline __m512i ModWideLanes(__m512i x, __m512d inverse,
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
CASEGEN_DRAW_TARGET inline __m512i WideValues(const __m256i narrow[4],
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
CASEGEN_DRAW_TARGET void DrawWideLanes(Rng& rng, std::uint64_t m,
                                       std::int64_t* values,
                                       std::int64_t count) {
  const __m512d inverse = _mm512_set1_pd(1.0 / static_cast<double>(m));
  const __m512i mv = _mm512_set1_epi64(static_cast<long long>(m));
  DrawInSteps(
      rng, m, values, count,
      [&](const __m512i d[4], std::int64_t* out) CASEGEN_DRAW_TARGET {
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

CASEGEN_DRAW_TARGET std::int64_t FindFittingLanes(const std::int64_t* values,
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
  while (j<end&& static_cast<std::uint64_t>(values[j])> limit) ++j;
  return j;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif  // CASEGEN_VECTOR_DRAWS

}  // namespace

bool HaveVectorDigits() {
#ifdef CASEGEN_VECTOR_DRAWS
  return g_allowed && ProcessorHasAvx512DigitOps();
#else
  return false;
#endif
}

char* WriteValuesVector(char* out, const std::int64_t* values,
                        std::size_t count) {
  assert(HaveVectorDigits());
  assert(std::all_of(values, values + count,
                     [](std::int64_t value) { return value >= 1; }));
  std::size_t i = 0;
#ifdef CASEGEN_VECTOR_DRAWS
  i = count - count % 8;
  out = WriteGroups(out, values, count / 8);
#endif
  return WriteValues(out, values + i, count - i);
}

bool HaveVectorDraws() {
#ifdef CASEGEN_VECTOR_DRAWS
  return g_allowed && ProcessorHasAvx512();
#else
  return false;
#endif
}

void AllowVectorCode(bool allow) { g_allowed = allow; }

std::int64_t FindFittingVector(const std::int64_t* values, std::int64_t from,
                               std::int64_t end, std::uint64_t limit) {
  assert(HaveVectorDraws());
  assert(from <= end);
#ifdef CASEGEN_VECTOR_DRAWS
  return FindFittingLanes(values, from, end, limit);
#else
  (void)values;
  (void)limit;
  return end;
#endif
}

void DrawValuesVector(Rng& rng, std::uint64_t m, std::int64_t* values,
                      std::int64_t count) {
  assert(HaveVectorDraws());
  assert(m >= 1 && m <= (std::uint64_t{1} << 63));
#ifdef CASEGEN_VECTOR_DRAWS
  using value_internal::kLargest32BitBound;
  using value_internal::kLargestDividend;
  if (m <= kLargest32BitBound) {
    // Every dividend fits 32 bits; above 32767 the first step cannot
    // reduce.
    const std::uint32_t m32 = static_cast<std::uint32_t>(m);
    if (m <= 32767) {
      DrawLanes<0>(rng, m32, values, count);
    } else {
      DrawLanes<1>(rng, m32, values, count);
    }
  } else if (m <= kLargestDividend[1]) {
    DrawWideLanes<1, false>(rng, m, values, count);
  } else if (m <= kLargestDividend[2]) {
    DrawWideLanes<2, false>(rng, m, values, count);
  } else if (m <= kLargestProduct / 2) {
    DrawWideLanes<3, false>(rng, m, values, count);
  } else if (m <= kLargestProduct) {
    DrawWideLanes<3, true>(rng, m, values, count);
  } else {
    DrawWideLanes<4, false>(rng, m, values, count);
  }
#else
  (void)rng;
  (void)m;
  (void)values;
  (void)count;
#endif
}

}  // namespace casegen
