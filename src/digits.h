#ifndef CASEGEN_DIGITS_H_
#define CASEGEN_DIGITS_H_

// The decimal text of a value, as "%lld" writes it: the portable
// conversions, the inline ones that the fused case loop shares (so that a
// value is formatted while it is still in a register), and beside them
// digits_avx2.cpp and digits_avx512.cpp.

#include <atomic>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

namespace casegen {
namespace digits {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "digit words are stored little-endian");

inline constexpr std::uint64_t kPowersOfTen[20] = {1ull,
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

// The number of decimal digits of value >= 1, from `bits`, its bit
// length: 1233 / 4096 is just below log10(2), which makes the guess the
// count or one less.
inline int CountDigitsOfBits(std::uint64_t value, int bits) {
  const int guess = (bits * 1233) >> 12;
  return guess + 1 - (value < kPowersOfTen[guess]);
}

// The number of decimal digits of value. (Code compiled for lzcnt counts
// the bits itself and calls CountDigitsOfBits.)
inline int CountDigits(std::uint64_t value) {
  value |= 1;  // the same count, and 0 counts as one digit
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__LZCNT__)
  // bsr keeps its destination where the source is zero, so the processor
  // waits for the register's last value: given a fresh one, each value's
  // count no longer waits on the count before it.
  std::uint64_t index;
  __asm__("xorl %k0, %k0\n\tbsrq %1, %0" : "=&r"(index) : "r"(value) : "cc");
  return CountDigitsOfBits(value, static_cast<int>(index) + 1);
#else
  return CountDigitsOfBits(value, 64 - __builtin_clzll(value));
#endif
}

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
inline constexpr DigitQuads kDigitQuads;

inline std::uint32_t FourDigits(std::uint32_t value) {
  std::uint32_t word;
  std::memcpy(&word, &kDigitQuads.text[4 * value], 4);
  return word;
}

// Stores the last `count` (1 to 4) digits of value < 10^4 at out, as one
// word: four bytes at out are overwritten.
inline void StoreLast(char* out, std::uint32_t value, int count) {
  assert(count >= 1 && count <= 4);
  const std::uint32_t word = FourDigits(value) >> (8 * (4 - count));
  std::memcpy(out, &word, 4);
}

inline void StoreFour(char* out, std::uint32_t value) {
  const std::uint32_t word = FourDigits(value);
  std::memcpy(out, &word, 4);
}

// Writes value < 10^8 as eight digits, with leading zeros. (Two four-byte
// stores: measured side by side, they beat one eight-byte store of both
// lookups combined, and the lookups beat splitting the digits by
// multiply-shift across the lanes of one word.)
inline void StoreEight(char* out, std::uint32_t value) {
  assert(value < 100000000u);
  StoreFour(out, value / 10000);
  StoreFour(out + 4, value % 10000);
}

// The most characters a conversion writes: "-9223372036854775808".
inline constexpr int kMaxLength = 20;

// The room a conversion needs at out: the longest text, and the word
// stores run up to three bytes past its end.
inline constexpr int kRoom = kMaxLength + 4;

// Writes value in decimal at out and returns the end of the digits. The
// length comes first, from a few cheap operations, so that the next
// number's position is known long before these digits are; the digits are
// then placed four at a time from the end.
inline char* WriteUnsigned(char* out, std::uint64_t value) {
  constexpr std::uint64_t kTenTo8 = 100000000;
  const int count = CountDigits(value);
  char* const end = out + count;
  if (count <= 4) {
    StoreLast(out, static_cast<std::uint32_t>(value), count);
  } else if (count <= 8) {
    const std::uint32_t low = static_cast<std::uint32_t>(value);
    StoreLast(out, low / 10000, count - 4);
    StoreFour(end - 4, low % 10000);
  } else if (count <= 16) {
    const std::uint32_t high = static_cast<std::uint32_t>(value / kTenTo8);
    if (count <= 12) {
      StoreLast(out, high, count - 8);
    } else {
      StoreLast(out, high / 10000, count - 12);
      StoreFour(end - 12, high % 10000);
    }
    StoreEight(end - 8, static_cast<std::uint32_t>(value % kTenTo8));
  } else {
    // At most four digits stand above the lowest sixteen.
    // Both quotients straight from value, so that neither waits on the
    // other.
    const std::uint64_t high = value / kTenTo8;
    const std::uint64_t top = value / (kTenTo8 * kTenTo8);
    StoreLast(out, static_cast<std::uint32_t>(top), count - 16);
    StoreEight(end - 16, static_cast<std::uint32_t>(high - top * kTenTo8));
    StoreEight(end - 8, static_cast<std::uint32_t>(value % kTenTo8));
  }
  return end;
}

// Values below this are formatted from a table: each cell holds the digits
// and the blank after them, and its last byte holds their length.
inline constexpr std::uint32_t kShortLimit = 10000;

// The cells of the short values, in writable memory, built as far as
// callers ask and no further, so that a run never maps more of them than
// it formats. Safe to ask from any thread: a cell is built before any
// caller that asks for it is given the table.
class ShortCellTable {
 public:
  // The cells, built at least up to `largest` (below kShortLimit).
  const std::uint64_t* UpTo(std::uint32_t largest);

 private:
  std::uint64_t cells_[kShortLimit];
  std::atomic<std::uint32_t> built_{0};  // cells_[0, built_) are built
  std::mutex building_;
};

// The process's table, ShortCellTable::UpTo(largest).
const std::uint64_t* ShortCells(std::uint32_t largest);

// Writes value < kShortLimit and a blank at out with one store (eight
// bytes at out are overwritten); returns the end of the blank. `cells` is
// ShortCells(n) for some n >= value, fetched once by the caller's loop.
inline char* WriteShortWithBlank(char* out, std::uint32_t value,
                                 const std::uint64_t* cells) {
  assert(value < kShortLimit);
  const std::uint64_t word = cells[value];
  std::memcpy(out, &word, 8);
  return out + (word >> 56);
}

}  // namespace digits

// The number of digits of `value` in decimal.
constexpr std::uint64_t DecimalDigits(std::uint64_t value) {
  std::uint64_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

// The room WriteDecimal and its kin need at `out`.
inline constexpr int kDecimalRoom = digits::kRoom;

// Writes `value` in decimal, as "%lld" would, at `out` and returns the end of
// what it wrote. Precondition: `out` has room for kDecimalRoom chars.
char* WriteDecimal(char* out, std::int64_t value);

// The same for a value known to be non-negative.
char* WriteUnsignedDecimal(char* out, std::uint64_t value);

// Writes each of values[0..count), all non-negative, followed by one blank:
// the hot loop of an input file. Precondition: `out` has room for
// count * (kDecimalRoom + 1) chars.
char* WriteValues(char* out, const std::int64_t* values, std::size_t count);

// The same text as WriteValues, faster where most values have seventeen
// digits or more, slower where they are short.
char* WriteLongValues(char* out, const std::int64_t* values, std::size_t count);

}  // namespace casegen

#endif  // CASEGEN_DIGITS_H_
