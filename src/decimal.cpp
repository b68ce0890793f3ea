#include "decimal.h"

#include <cstring>

namespace casegen {
namespace {

// "0000" "0001" ... "9999": four digits per lookup, so a 19-digit value
// takes five lookups after a few multiplications by reciprocals.
struct DigitQuads {
  char text[40000];
  constexpr DigitQuads() : text() {
    for (int i = 0; i < 10000; ++i) {
      text[4 * i] = static_cast<char>('0' + i / 1000);
      text[4 * i + 1] = static_cast<char>('0' + i / 100 % 10);
      text[4 * i + 2] = static_cast<char>('0' + i / 10 % 10);
      text[4 * i + 3] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitQuads kDigitQuads;

static_assert(
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
    "StoreLast drops leading digits by shifting a little-endian word");

// Writes value < 10^4 as four digits, with leading zeros.
void StoreFour(char* out, std::uint32_t value) {
  std::memcpy(out, &kDigitQuads.text[4 * value], 4);
}

// Writes value < 10^8 as eight digits, with leading zeros.
void StoreEight(char* out, std::uint32_t value) {
  StoreFour(out, value / 10000);
  StoreFour(out + 4, value % 10000);
}

// Writes the last `digits` (1 to 4) of value < 10^4. Stores a whole word,
// so four bytes at `out` are overwritten.
void StoreLast(char* out, std::uint32_t value, int digits) {
  std::uint32_t word;
  std::memcpy(&word, &kDigitQuads.text[4 * value], 4);
  word >>= 8 * (4 - digits);
  std::memcpy(out, &word, 4);
}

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
// then placed four at a time from the end.
inline char* WriteUnsignedInline(char* out, std::uint64_t value) {
  constexpr std::uint64_t kTenTo8 = 100000000;
  const int digits = CountDigits(value);
  char* const end = out + digits;
  if (digits <= 4) {
    StoreLast(out, static_cast<std::uint32_t>(value), digits);
  } else if (digits <= 8) {
    const std::uint32_t low = static_cast<std::uint32_t>(value);
    StoreLast(out, low / 10000, digits - 4);
    StoreFour(end - 4, low % 10000);
  } else if (digits <= 16) {
    const std::uint32_t high = static_cast<std::uint32_t>(value / kTenTo8);
    if (digits <= 12) {
      StoreLast(out, high, digits - 8);
    } else {
      StoreLast(out, high / 10000, digits - 12);
      StoreFour(end - 12, high % 10000);
    }
    StoreEight(end - 8, static_cast<std::uint32_t>(value % kTenTo8));
  } else {
    // At most four digits stand above the lowest sixteen.
    const std::uint64_t high = value / kTenTo8;
    StoreLast(out, static_cast<std::uint32_t>(high / kTenTo8), digits - 16);
    StoreEight(end - 16, static_cast<std::uint32_t>(high % kTenTo8));
    StoreEight(end - 8, static_cast<std::uint32_t>(value % kTenTo8));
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
