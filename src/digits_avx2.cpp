// The AVX2 digits: each value split into three parts, the lower two of 8
// digits whose digits come from multiply-shifts in vector lanes, four at a
// time, the top one's (below 1000) from the four-digit quads, then stored
// as whole words with no branch on the value's length. Matches WriteValues
// (digits.h) byte for byte.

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

// Each 64-bit lane x < 10^8 as its eight digits in ASCII, the first in the
// lowest byte. The quotients come from reciprocals exact over these
// ranges: x / 10^4 as x * 109951163 >> 40 (x < 10^8), h / 100 as
// h * 10486 >> 20 (h < 10^4) and p / 10 as p * 103 >> 10 (p < 100), each
// product within its lane.
CASEGEN_AVX2_TARGET inline __m256i EightDigits(__m256i x) {
  const __m256i high =
      _mm256_srli_epi64(_mm256_mul_epu32(x, _mm256_set1_epi64x(109951163)), 40);
  const __m256i low =
      _mm256_sub_epi64(x, _mm256_mul_epu32(high, _mm256_set1_epi64x(10000)));
  // Two 32-bit lanes, x / 10^4 then x % 10^4.
  const __m256i fours = _mm256_or_si256(high, _mm256_slli_epi64(low, 32));
  const __m256i hundreds = _mm256_srli_epi32(
      _mm256_mullo_epi32(fours, _mm256_set1_epi32(10486)), 20);
  // Four 16-bit lanes of two digits each.
  const __m256i pairs = _mm256_or_si256(
      hundreds,
      _mm256_slli_epi32(
          _mm256_sub_epi32(
              fours, _mm256_mullo_epi32(hundreds, _mm256_set1_epi32(100))),
          16));
  const __m256i tens =
      _mm256_srli_epi16(_mm256_mullo_epi16(pairs, _mm256_set1_epi16(103)), 10);
  const __m256i digits = _mm256_or_si256(
      tens, _mm256_slli_epi16(
                _mm256_sub_epi16(
                    pairs, _mm256_mullo_epi16(tens, _mm256_set1_epi16(10))),
                8));
  return _mm256_add_epi8(digits, _mm256_set1_epi8('0'));
}

}  // namespace

namespace kernels_internal {

// Values are taken a chunk at a time. A forward pass splits each value into
// three 8-digit parts (the lower two turned into digits four lanes at a
// time) and finds where each value's blank falls; a backward pass then
// writes each value as one fixed block of 24 digits and its blank, ending
// at that blank, so that its leading zeros fall in the place of the values
// before it, which are written after it and put their own digits there.
// No store depends on
// the value's length but where it goes. A value whose block would begin
// before the chunk (one of its first few) is copied at its exact length
// instead, so that nothing before the chunk is touched.
CASEGEN_AVX2_TARGET char* WriteValuesAvx2(char* out, const std::int64_t* values,
                                          std::size_t count) {
  constexpr std::uint64_t kTenTo8 = 100000000;
  constexpr std::size_t kChunk = 256;   // a multiple of the four lanes
  constexpr std::uint32_t kBlock = 24;  // digits; no value has more than 19
  // Each value's parts, then their digits: top, middle, bottom.
  alignas(32) std::uint64_t parts[3][kChunk];
  std::uint32_t blanks[kChunk];  // each value's blank, from the chunk's start
  while (count >= 4) {
    const std::size_t n = std::min(kChunk, count - count % 4);
    std::uint32_t end = 0;
    for (std::size_t j = 0; j < n; ++j) {
      const std::uint64_t v = static_cast<std::uint64_t>(values[j]);
      assert(v >= 1 && v < (std::uint64_t{1} << 63));
      const std::uint64_t above = v / kTenTo8;
      parts[2][j] = v - above * kTenTo8;
      parts[0][j] = above / kTenTo8;  // at most 922
      parts[1][j] = above - parts[0][j] * kTenTo8;
      end += static_cast<std::uint32_t>(digits::CountDigits(v));
      blanks[j] = end++;
    }
    // The top part, below 1000, takes its digits from the quads instead.
    for (std::size_t p = 1; p < 3; ++p) {
      std::uint64_t* const part = parts[p];
      for (std::size_t j = 0; j < n; j += 4) {
        __m256i* lanes = reinterpret_cast<__m256i*>(part + j);
        _mm256_store_si256(lanes, EightDigits(_mm256_load_si256(lanes)));
      }
    }
    for (std::size_t j = n; j-- > 0;) {
      const std::uint32_t blank = blanks[j];
      const std::uint32_t top =
          digits::FourDigits(static_cast<std::uint32_t>(parts[0][j]));
      if (blank >= kBlock) {
        // The block's first four bytes are leading zeros of every value,
        // written over by the value before it.
        char* block = out + blank - kBlock;
        std::memcpy(block + 4, &top, 4);
        std::memcpy(block + 8, &parts[1][j], 8);
        std::memcpy(block + 16, &parts[2][j], 8);
        block[kBlock] = ' ';
      } else {
        char block[kBlock + 1];
        std::memcpy(block + 4, &top, 4);
        std::memcpy(block + 8, &parts[1][j], 8);
        std::memcpy(block + 16, &parts[2][j], 8);
        block[kBlock] = ' ';
        const std::uint32_t length = j == 0 ? blank : blank - blanks[j - 1] - 1;
        std::memcpy(out + blank - length, block + kBlock - length, length + 1);
      }
    }
    out += end;
    values += n;
    count -= n;
  }
  return WriteValues(out, values, count);
}

}  // namespace kernels_internal
}  // namespace casegen

#endif  // CASEGEN_X86_KERNELS
