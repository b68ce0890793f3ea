// The AVX2 digits: four values at a time, each split into three 8-digit
// parts whose digits come from multiply-shifts in vector lanes, then
// stored a word of eight digits at a time. Matches WriteValues (digits.h)
// byte for byte.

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

CASEGEN_AVX2_TARGET char* WriteValuesAvx2(char* out, const std::int64_t* values,
                                          std::size_t count) {
  constexpr std::uint64_t kTenTo8 = 100000000;
  std::size_t i = 0;
  for (; i + 4 <= count; i += 4) {
    alignas(32) std::uint64_t parts[3][4];  // top, middle, bottom
    int lengths[4];
    for (std::size_t j = 0; j < 4; ++j) {
      const std::uint64_t v = static_cast<std::uint64_t>(values[i + j]);
      assert(v >= 1 && v < (std::uint64_t{1} << 63));
      lengths[j] = digits::CountDigits(v);
      const std::uint64_t above = v / kTenTo8;
      parts[2][j] = v - above * kTenTo8;
      parts[0][j] = above / kTenTo8;  // at most 922
      parts[1][j] = above - parts[0][j] * kTenTo8;
    }
    // Each part's digits in place of it, read back a word at a time (a
    // load within one store is forwarded from it; the lanes are built from
    // registers, as four stores would not forward to one load).
    for (auto& part : parts) {
      const __m256i lanes = _mm256_set_epi64x(
          static_cast<long long>(part[3]), static_cast<long long>(part[2]),
          static_cast<long long>(part[1]), static_cast<long long>(part[0]));
      _mm256_store_si256(reinterpret_cast<__m256i*>(part), EightDigits(lanes));
    }
    for (std::size_t j = 0; j < 4; ++j) {
      // The first part's last digits moved to its word's low bytes, then
      // whole words of the parts below: every store is eight bytes.
      const int length = lengths[j];
      if (length > 16) {
        const int lead = length - 16;
        const std::uint64_t first = parts[0][j] >> (8 * (8 - lead));
        std::memcpy(out, &first, 8);
        std::memcpy(out + lead, &parts[1][j], 8);
        std::memcpy(out + lead + 8, &parts[2][j], 8);
      } else if (length > 8) {
        const int lead = length - 8;
        const std::uint64_t first = parts[1][j] >> (8 * (8 - lead));
        std::memcpy(out, &first, 8);
        std::memcpy(out + lead, &parts[2][j], 8);
      } else {
        const std::uint64_t first = parts[2][j] >> (8 * (8 - length));
        std::memcpy(out, &first, 8);
      }
      out[length] = ' ';
      out += length + 1;
    }
  }
  return WriteValues(out, values + i, count - i);
}

}  // namespace kernels_internal
}  // namespace casegen

#endif  // CASEGEN_X86_KERNELS
