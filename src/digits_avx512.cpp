// The AVX-512 digits: eight values at a time split into 8-digit parts and
// digits in vector lanes, their text packed by byte compression (VBMI2).
// Matches WriteValues (digits.h) byte for byte.

#include <algorithm>
#include <cassert>
#include <cstdint>

#include "digits.h"
#include "kernels.h"
#include "simd.h"

#ifdef CASEGEN_X86_KERNELS

namespace casegen {
namespace {

CASEGEN_BEGIN_AVX512_CODE

// q = x / d and x - q * d in each 64-bit lane, for x < 2^63 and x / d below
// 2^37. The estimate of x / d, from a double-precision reciprocal, is off
// by less than 2^-15; biased up by 2^-13 it lies above x / d and below the
// next quotient but one, so its whole part is the quotient or one more,
// and one correction makes both exact.
CASEGEN_AVX512_TARGET inline void DivideLanes(__m512i x, double d,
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
CASEGEN_AVX512_TARGET inline __m512i HalvesOf(__m512i x) {
  // x / 10^4 = x * 109951163 >> 40 for x < 10^8.
  const __m512i high =
      _mm512_srli_epi64(_mm512_mul_epu32(x, _mm512_set1_epi64(109951163)), 40);
  const __m512i low =
      _mm512_sub_epi64(x, _mm512_mul_epu32(high, _mm512_set1_epi64(10000)));
  return _mm512_or_si512(high, _mm512_slli_epi64(low, 32));
}

// The four ASCII digits of each 32-bit lane y < 10^4, with leading zeros,
// the first digit in the lane's lowest byte.
CASEGEN_AVX512_TARGET inline __m512i FourDigitLanes(__m512i y) {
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
CASEGEN_AVX512_TARGET inline void PrepareEight(const std::int64_t* values,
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
CASEGEN_AVX512_TARGET inline char* StoreGroup(char* out,
                                              const GroupText& text) {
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
CASEGEN_AVX512_TARGET char* WriteGroups(char* out, const std::int64_t* values,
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

CASEGEN_END_AVX512_CODE

}  // namespace

namespace kernels_internal {

char* WriteValuesAvx512(char* out, const std::int64_t* values,
                        std::size_t count) {
  assert(std::all_of(values, values + count,
                     [](std::int64_t value) { return value >= 1; }));
  const std::size_t i = count - count % 8;
  out = WriteGroups(out, values, count / 8);
  return WriteValues(out, values + i, count - i);
}

}  // namespace kernels_internal
}  // namespace casegen

#endif  // CASEGEN_X86_KERNELS
