#include "digits.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#define CASEGEN_SSE2_DIGITS
#include <emmintrin.h>
#endif

namespace casegen {

const std::uint64_t* digits::ShortCellTable::UpTo(std::uint32_t largest) {
  assert(largest < kShortLimit);
  // Released once the cells below it are stored: a caller that sees it
  // sees them.
  if (built_.load(std::memory_order_acquire) > largest) return cells_;
  std::lock_guard<std::mutex> lock(building_);
  std::uint32_t built = built_.load(std::memory_order_relaxed);
  for (; built <= largest; ++built) {
    const std::uint32_t v = built;
    const int count = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : 4;
    std::uint64_t word = 0;
    std::uint32_t rest = v;
    for (int i = count - 1; i >= 0; --i) {
      word |= static_cast<std::uint64_t>('0' + rest % 10) << (8 * i);
      rest /= 10;
    }
    word |= std::uint64_t{' '} << (8 * count);
    word |= static_cast<std::uint64_t>(count + 1) << 56;
    cells_[v] = word;
  }
  built_.store(built, std::memory_order_release);
  return cells_;
}

const std::uint64_t* digits::ShortCells(std::uint32_t largest) {
  static ShortCellTable table;
  return table.UpTo(largest);
}

char* WriteUnsignedDecimal(char* out, std::uint64_t value) {
  return digits::WriteUnsigned(out, value);
}

namespace {

#if defined(CASEGEN_SSE2_DIGITS)
// The sixteen digits of first < 10^8 then second < 10^8, with leading
// zeros, in ASCII: each split into two halves below 10^4, one a 32-bit
// lane (x / 10^4 as x * 109951163 >> 40), each half y into y / 100 and
// y % 100, one a 16-bit lane (y / 100 as y * 5243 >> 19), and each of
// those p into p / 10 and p % 10, one a byte (p / 10 as p * 6554 >> 16).
inline __m128i SixteenDigits(std::uint64_t first, std::uint64_t second) {
  const __m128i x = _mm_set_epi64x(static_cast<long long>(second),
                                   static_cast<long long>(first));
  const __m128i high =
      _mm_srli_epi64(_mm_mul_epu32(x, _mm_set1_epi32(109951163)), 40);
  const __m128i low =
      _mm_sub_epi32(x, _mm_mul_epu32(high, _mm_set1_epi32(10000)));
  const __m128i halves = _mm_or_si128(high, _mm_slli_epi64(low, 32));
  // Hidden from the compiler, which would turn the multiplications by ten
  // and a hundred into shifts and adds.
  __m128i hundred = _mm_set1_epi16(100);
  __m128i ten = _mm_set1_epi16(10);
  __asm__("" : "+x"(hundred), "+x"(ten));
  const __m128i hundreds =
      _mm_srli_epi16(_mm_mulhi_epu16(halves, _mm_set1_epi16(5243)), 3);
  const __m128i pairs = _mm_or_si128(
      hundreds,
      _mm_slli_epi32(_mm_sub_epi16(halves, _mm_mullo_epi16(hundreds, hundred)),
                     16));
  const __m128i tens = _mm_mulhi_epu16(pairs, _mm_set1_epi16(6554));
  const __m128i digits = _mm_or_si128(
      tens,
      _mm_slli_epi16(_mm_sub_epi16(pairs, _mm_mullo_epi16(tens, ten)), 8));
  return _mm_add_epi8(digits, _mm_set1_epi8('0'));
}
#endif

// The twenty digits of value < 10^19, with leading zeros, at out.
inline void StoreTwenty(char* out, std::uint64_t value) {
  constexpr std::uint64_t kTenTo8 = 100000000;
  // Both quotients straight from value, so that neither waits on the other.
  const std::uint64_t high = value / kTenTo8;
  const std::uint64_t top = value / (kTenTo8 * kTenTo8);  // below 10^3
  const std::uint64_t middle = high - top * kTenTo8;
  const std::uint64_t bottom = value - high * kTenTo8;
  digits::StoreFour(out, static_cast<std::uint32_t>(top));
#if defined(CASEGEN_SSE2_DIGITS)
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4),
                   SixteenDigits(middle, bottom));
#else
  digits::StoreEight(out + 4, static_cast<std::uint32_t>(middle));
  digits::StoreEight(out + 12, static_cast<std::uint32_t>(bottom));
#endif
}

// CountDigits for value < 2^63, its bit length read from the exponent of
// the nearest double: the portable level cannot count on lzcnt, and this
// beat bsr side by side (155 -> 160 M values a second). Where the double
// is rounded up to a power of two, the length is one more, and
// CountDigitsOfBits still counts right: the guess from it is at most the
// count, and at least the count less one, as from the exact length.
inline int CountDigitsByDouble(std::uint64_t value) {
  const double nearest =
      static_cast<double>(static_cast<std::int64_t>(value | 1));
  std::uint64_t bits;
  std::memcpy(&bits, &nearest, sizeof bits);
  return digits::CountDigitsOfBits(value | 1,
                                   static_cast<int>(bits >> 52) - 1022);
}

// The backward pass of WriteLongValues over values[0..n): each value's
// last digit goes just before out + blanks[j], its blank there. A value
// whose twenty digits would begin before out (one of the first few) is
// copied at its exact length instead, so that nothing before out is
// touched.
void WriteBackward(char* out, const std::int64_t* values,
                   const std::uint32_t* blanks, std::size_t n) {
  constexpr std::uint32_t kBlock = 20;  // digits; no value has more than 19
  for (std::size_t j = n; j-- > 0;) {
    const std::uint64_t v = static_cast<std::uint64_t>(values[j]);
    const std::uint32_t blank = blanks[j];
    if (blank >= kBlock) {
      StoreTwenty(out + blank - kBlock, v);
      out[blank] = ' ';
    } else {
      char block[kBlock + 1];
      StoreTwenty(block, v);
      block[kBlock] = ' ';
      const std::uint32_t length = j == 0 ? blank : blank - blanks[j - 1] - 1;
      std::memcpy(out + blank - length, block + kBlock - length, length + 1);
    }
  }
}

}  // namespace

char* WriteValues(char* out, const std::int64_t* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out = digits::WriteUnsigned(out, static_cast<std::uint64_t>(values[i]));
    *out++ = ' ';
  }
  return out;
}

// Values are taken a chunk at a time: a forward pass finds where each
// value's blank falls from the lengths alone, then a backward pass writes
// each value as twenty digits ending at its blank, so that its leading
// zeros fall in the place of the values before it, which are written after
// it and put their own digits there. No branch depends on the value's
// length: only where its stores go.
char* WriteLongValues(char* out, const std::int64_t* values,
                      std::size_t count) {
  constexpr std::size_t kChunk = 256;
  std::uint32_t blanks[kChunk];  // each value's blank, from the chunk's start
  while (count > 0) {
    const std::size_t n = std::min(kChunk, count);
    std::uint32_t end = 0;
    for (std::size_t j = 0; j < n; ++j) {
      assert(values[j] >= 0);
      end += static_cast<std::uint32_t>(
          CountDigitsByDouble(static_cast<std::uint64_t>(values[j])));
      blanks[j] = end++;
    }
    WriteBackward(out, values, blanks, n);
    out += end;
    values += n;
    count -= n;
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
