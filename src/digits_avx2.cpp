// The AVX2 digits: the lengths first, then each value as twenty digits
// ending at its blank, written backwards, two values' sixteen lower digits
// at a time in the two halves of a register, the top ones (below 1000)
// from the four-digit quads. Matches WriteValues (digits.h) byte for byte.

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "digits.h"
#include "kernels.h"
#include "simd.h"

#ifdef CASEGEN_X86_KERNELS

namespace casegen {
namespace {

// In each 128-bit half, the sixteen ASCII digits of its low 64-bit lane
// then of its high one, each below 10^8, with leading zeros: each split
// into two halves below 10^4, one a 32-bit lane (x / 10^4 as
// x * 109951163 >> 40), each half y into y / 100 and y % 100, one a 16-bit
// lane (y / 100 as y * 5243 >> 19), and each of those p into p / 10 and
// p % 10, one a byte (p / 10 as p * 6554 >> 16).
CASEGEN_AVX2_TARGET inline __m256i SixteenDigitsEach(__m256i x) {
  const __m256i high =
      _mm256_srli_epi64(_mm256_mul_epu32(x, _mm256_set1_epi32(109951163)), 40);
  const __m256i low =
      _mm256_sub_epi32(x, _mm256_mul_epu32(high, _mm256_set1_epi32(10000)));
  const __m256i halves = _mm256_or_si256(high, _mm256_slli_epi64(low, 32));
  // Hidden from the compiler, which would turn the multiplications by ten
  // and a hundred into shifts and adds.
  __m256i hundred = _mm256_set1_epi16(100);
  __m256i ten = _mm256_set1_epi16(10);
  __asm__("" : "+x"(hundred), "+x"(ten));
  const __m256i hundreds =
      _mm256_srli_epi16(_mm256_mulhi_epu16(halves, _mm256_set1_epi16(5243)), 3);
  const __m256i pairs = _mm256_or_si256(
      hundreds,
      _mm256_slli_epi32(
          _mm256_sub_epi16(halves, _mm256_mullo_epi16(hundreds, hundred)), 16));
  const __m256i tens = _mm256_mulhi_epu16(pairs, _mm256_set1_epi16(6554));
  const __m256i digits = _mm256_or_si256(
      tens, _mm256_slli_epi16(
                _mm256_sub_epi16(pairs, _mm256_mullo_epi16(tens, ten)), 8));
  return _mm256_add_epi8(digits, _mm256_set1_epi8('0'));
}

// A value below 10^19 as its top part (below 1000, as four digits) and its
// two lower 8-digit parts.
struct Parts {
  std::uint32_t top;
  std::uint64_t middle, bottom;
};

CASEGEN_AVX2_TARGET inline Parts PartsOf(std::int64_t value) {
  constexpr std::uint64_t kTenTo8 = 100000000;
  const std::uint64_t v = static_cast<std::uint64_t>(value);
  // Both quotients straight from v, so that neither waits on the other.
  const std::uint64_t high = v / kTenTo8;
  const std::uint64_t top = v / (kTenTo8 * kTenTo8);
  return {digits::FourDigits(static_cast<std::uint32_t>(top)),
          high - top * kTenTo8, v - high * kTenTo8};
}

// The sixteen lower digits of `later` in the low half, of `earlier` in
// the high one.
CASEGEN_AVX2_TARGET inline __m256i LowerDigits(const Parts& later,
                                               const Parts& earlier) {
  return SixteenDigitsEach(
      _mm256_set_epi64x(static_cast<long long>(earlier.bottom),
                        static_cast<long long>(earlier.middle),
                        static_cast<long long>(later.bottom),
                        static_cast<long long>(later.middle)));
}

// The twenty digits of a value and its blank, the digits ending at blank.
CASEGEN_AVX2_TARGET inline void StoreBlock(char* blank, std::uint32_t top,
                                           __m128i lower) {
  std::memcpy(blank - 20, &top, 4);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(blank - 16), lower);
  *blank = ' ';
}

}  // namespace

namespace kernels_internal {

// Values are taken a chunk at a time: a forward pass finds where each
// value's blank falls from the lengths alone, then a backward pass writes
// each value as twenty digits ending at its blank, so that its leading
// zeros fall in the place of the values before it, which are written after
// it and put their own digits there. No store depends on the value's
// length but where it goes. A value whose twenty digits would begin
// before the chunk (one of its first few) is copied at its exact length
// instead, so that nothing before the chunk is touched.
CASEGEN_AVX2_TARGET char* WriteValuesAvx2(char* out, const std::int64_t* values,
                                          std::size_t count) {
  constexpr std::size_t kChunk = 256;
  constexpr std::uint32_t kBlock = 20;  // digits; no value has more than 19
  std::uint32_t blanks[kChunk];  // each value's blank, from the chunk's start
  while (count > 0) {
    const std::size_t n = std::min(kChunk, count);
    std::uint32_t end = 0;
    for (std::size_t j = 0; j < n; ++j) {
      assert(values[j] >= 1);
      const std::uint64_t v = static_cast<std::uint64_t>(values[j]);
      end += static_cast<std::uint32_t>(
          digits::CountDigitsOfBits(v, 64 - __builtin_clzll(v)));
      blanks[j] = end++;
    }
    // Values [whole, n) have their twenty digits within the chunk.
    std::size_t whole = 0;
    while (whole < n && blanks[whole] < kBlock) ++whole;
    std::size_t j = n;
    for (; j >= whole + 2; j -= 2) {
      const Parts later = PartsOf(values[j - 1]);
      const Parts earlier = PartsOf(values[j - 2]);
      const __m256i lower = LowerDigits(later, earlier);
      StoreBlock(out + blanks[j - 1], later.top, _mm256_castsi256_si128(lower));
      StoreBlock(out + blanks[j - 2], earlier.top,
                 _mm256_extracti128_si256(lower, 1));
    }
    if (j > whole) {
      const Parts last = PartsOf(values[j - 1]);
      StoreBlock(out + blanks[j - 1], last.top,
                 _mm256_castsi256_si128(LowerDigits(last, last)));
      --j;
    }
    for (; j-- > 0;) {
      const Parts parts = PartsOf(values[j]);
      char block[kBlock + 1];
      StoreBlock(block + kBlock, parts.top,
                 _mm256_castsi256_si128(LowerDigits(parts, parts)));
      const std::uint32_t blank = blanks[j];
      const std::uint32_t length = j == 0 ? blank : blank - blanks[j - 1] - 1;
      std::memcpy(out + blank - length, block + kBlock - length, length + 1);
    }
    out += end;
    values += n;
    count -= n;
  }
  return out;
}

}  // namespace kernels_internal
}  // namespace casegen

#endif  // CASEGEN_X86_KERNELS
