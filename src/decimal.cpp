#include "decimal.h"

#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace casegen {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the eight-digit conversion packs digits little-endian");

// The eight decimal digits of value < 10^8 as ASCII packed into a word,
// the first digit in the lowest byte, with leading zeros. The digits are
// split in parallel lanes: into two halves of four, each half into two
// pairs, each pair into two digits; each split divides by a reciprocal
// that is exact for the lane's range.
std::uint64_t EightDigits(std::uint32_t value) {
  const std::uint64_t halves =
      (std::uint64_t{value % 10000} << 32) | (value / 10000);
  const std::uint64_t hundreds =
      ((halves * 10486) >> 20) & 0x0000007F0000007Full;
  const std::uint64_t pairs = ((halves - hundreds * 100) << 16) | hundreds;
  const std::uint64_t tens = ((pairs * 103) >> 10) & 0x000F000F000F000Full;
  const std::uint64_t digits = ((pairs - tens * 10) << 8) | tens;
  return digits + 0x3030303030303030ull;
}

void StoreEight(char* out, std::uint32_t value) {
  const std::uint64_t text = EightDigits(value);
  std::memcpy(out, &text, 8);
}

// Writes the last `digits` (1 to 8) of value's eight digits. Stores a whole
// word, so eight bytes at `out` are overwritten.
void StoreLast(char* out, std::uint32_t value, int digits) {
  const std::uint64_t text = EightDigits(value) >> (8 * (8 - digits));
  std::memcpy(out, &text, 8);
}

// Writes value < 10^4 as its last `digits` (1 to 4) digits. Stores four
// bytes at `out`.
void StoreSmall(char* out, std::uint32_t value, int digits) {
  static constexpr struct Pairs {
    char text[200];
    constexpr Pairs() : text() {
      for (int i = 0; i < 100; ++i) {
        text[2 * i] = static_cast<char>('0' + i / 10);
        text[2 * i + 1] = static_cast<char>('0' + i % 10);
      }
    }
  } kPairs;
  char four[4];
  std::memcpy(four, &kPairs.text[2 * (value / 100)], 2);
  std::memcpy(four + 2, &kPairs.text[2 * (value % 100)], 2);
  std::uint32_t word;
  std::memcpy(&word, four, 4);
  word >>= 8 * (4 - digits);
  std::memcpy(out, &word, 4);
}

// Writes high and low (each < 10^8) as sixteen digits with leading zeros.
#ifdef __SSE2__
// Both halves are converted at once in SSE2 lanes (available on every
// x86-64): each is split by 10^4 with a 32-bit reciprocal, then each
// four-digit group is divided by 10^3, 10^2, 10^1 and 10^0 in 16-bit lanes
// with fixed-point reciprocals, and the tens are subtracted out.
__m128i EightDigitLanes(std::uint32_t value) {
  const __m128i x = _mm_cvtsi32_si128(static_cast<int>(value));
  // value / 10^4 = value * ceil(2^45 / 10^4) >> 45, exact below 2^32.
  const __m128i high = _mm_srli_epi64(
      _mm_mul_epu32(x, _mm_set1_epi32(static_cast<int>(0xD1B71759u))), 45);
  const __m128i low =
      _mm_sub_epi32(x, _mm_mul_epu32(high, _mm_set1_epi32(10000)));
  // Four copies of each group, times 4 to make room for the reciprocals'
  // precision: [4h, 4h, 4h, 4h, 4l, 4l, 4l, 4l].
  const __m128i groups = _mm_slli_epi64(_mm_unpacklo_epi16(high, low), 2);
  const __m128i pairs = _mm_unpacklo_epi16(groups, groups);
  const __m128i copies = _mm_unpacklo_epi32(pairs, pairs);
  // [a, ab, abc, abcd, e, ef, efg, efgh]: the group's leading 1 to 4 digits.
  const __m128i divided = _mm_mulhi_epu16(
      copies, _mm_setr_epi16(8389, 5243, 13108, -32768, 8389, 5243, 13108,
                             -32768));
  const __m128i leading = _mm_mulhi_epu16(
      divided, _mm_setr_epi16(1 << 7, 1 << 11, 1 << 13, -32768, 1 << 7,
                              1 << 11, 1 << 13, -32768));
  // Subtracting ten times the lane before leaves one digit per lane.
  const __m128i tens =
      _mm_slli_epi64(_mm_mullo_epi16(leading, _mm_set1_epi16(10)), 16);
  return _mm_sub_epi16(leading, tens);
}

void StoreSixteen(char* out, std::uint32_t high, std::uint32_t low) {
  const __m128i digits =
      _mm_packus_epi16(EightDigitLanes(high), EightDigitLanes(low));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                   _mm_add_epi8(digits, _mm_set1_epi8('0')));
}
#else
void StoreSixteen(char* out, std::uint32_t high, std::uint32_t low) {
  StoreEight(out, high);
  StoreEight(out + 8, low);
}
#endif

constexpr std::uint64_t kPowersOfTen[20] = {1ull,
                                            10ull,
                                            100ull,
                                            1000ull,
                                            10000ull,
                                            100000ull,
                                            1000000ull,
                                            10000000ull,
                                            100000000ull,
                                            1000000000ull,
                                            10000000000ull,
                                            100000000000ull,
                                            1000000000000ull,
                                            10000000000000ull,
                                            100000000000000ull,
                                            1000000000000000ull,
                                            10000000000000000ull,
                                            100000000000000000ull,
                                            1000000000000000000ull,
                                            10000000000000000000ull};

// The number of decimal digits of value, from its bit length: 1233 / 4096
// is just above log10(2), which gives the count or one more.
int CountDigits(std::uint64_t value) {
  value |= 1;  // the same count, and 0 counts as one digit
  const int bits = 64 - __builtin_clzll(value);
  const int guess = (bits * 1233) >> 12;
  return guess + 1 - (value < kPowersOfTen[guess]);
}

// The length comes first, from a few cheap operations, so that the next
// number's position is known long before these digits are; the digits are
// then formed eight or sixteen at a time in parallel lanes.
inline char* WriteUnsignedInline(char* out, std::uint64_t value) {
  constexpr std::uint64_t kTenTo8 = 100000000;
  constexpr std::uint64_t kTenTo16 = kTenTo8 * kTenTo8;
  const int digits = CountDigits(value);
  char* const end = out + digits;
  if (digits <= 4) {
    StoreSmall(out, static_cast<std::uint32_t>(value), digits);
  } else if (digits <= 8) {
    StoreLast(out, static_cast<std::uint32_t>(value), digits);
  } else if (digits <= 16) {
    StoreLast(out, static_cast<std::uint32_t>(value / kTenTo8), digits - 8);
    StoreEight(end - 8, static_cast<std::uint32_t>(value % kTenTo8));
  } else {
    // At most four digits stand above the lowest sixteen.
    StoreSmall(out, static_cast<std::uint32_t>(value / kTenTo16), digits - 16);
    const std::uint64_t rest = value % kTenTo16;
    StoreSixteen(end - 16, static_cast<std::uint32_t>(rest / kTenTo8),
                 static_cast<std::uint32_t>(rest % kTenTo8));
  }
  return end;
}

}  // namespace

char* WriteUnsignedDecimal(char* out, std::uint64_t value) {
  return WriteUnsignedInline(out, value);
}

char* WriteValues(char* out, const std::int64_t* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out = WriteUnsignedInline(out, static_cast<std::uint64_t>(values[i]));
    *out++ = ' ';
  }
  return out;
}

char* WriteDecimal(char* out, std::int64_t value) {
  if (value < 0) {
    *out++ = '-';
    return WriteUnsignedDecimal(out, 0 - static_cast<std::uint64_t>(value));
  }
  return WriteUnsignedDecimal(out, static_cast<std::uint64_t>(value));
}

}  // namespace casegen
