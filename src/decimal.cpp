/*
 * Turns integers into decimal text through digits::WriteUnsigned, whose returned end is where the
 * next character goes, and builds on first use a table of ready text for values below kShortLimit.
 */
#include "decimal.h"

#include "digits.h"

namespace casegen {

static_assert(kDecimalRoom >= digits::kRoom, "room for the word stores");

const std::uint64_t* digits::ShortCells() {
  static std::uint64_t cells[kShortLimit];
  static bool built = false;
  if (!built) {
    for (std::uint32_t v = 0; v < kShortLimit; ++v) {
      const int count = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : 4;
      std::uint64_t word = 0;
      std::uint32_t rest = v;
      // Digits come out last first, so 42 puts '2' in byte 1, then '4' in byte 0.
      for (int i = count - 1; i >= 0; --i) {
        word |= static_cast<std::uint64_t>('0' + rest % 10) << (8 * i);
        rest /= 10;
      }
      word |= std::uint64_t{' '} << (8 * count);
      // Text and blank fill at most bytes 0 to 4, leaving the top byte for their length: 3 for 42.
      word |= static_cast<std::uint64_t>(count + 1) << 56;
      cells[v] = word;
    }
    built = true;
  }
  return cells;
}

char* WriteUnsignedDecimal(char* out, std::uint64_t value) {
  return digits::WriteUnsigned(out, value);
}

char* WriteValues(char* out, const std::int64_t* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // A one-digit value also stores three zero bytes past its end, so values must be written front
    // to back.
    out = digits::WriteUnsigned(out, static_cast<std::uint64_t>(values[i]));
    *out++ = ' ';
  }
  return out;
}

char* WriteDecimal(char* out, std::int64_t value) {
  if (value < 0) {
    *out++ = '-';
    // Unsigned negation keeps INT64_MIN defined: it yields 2^63, where -value would overflow.
    return WriteUnsignedDecimal(out, 0 - static_cast<std::uint64_t>(value));
  }
  return WriteUnsignedDecimal(out, static_cast<std::uint64_t>(value));
}

}  // namespace casegen
