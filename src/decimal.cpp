#include "decimal.h"

#include <cstring>

namespace casegen {
namespace {

// "00" "01" ... "99": two digits per division halves the divisions.
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kDigitPairs;

int CountDigits(std::uint64_t value) {
  int digits = 1;
  for (std::uint64_t power = 10; digits < 20 && value >= power; power *= 10) {
    ++digits;
  }
  return digits;
}

}  // namespace

char* WriteUnsignedDecimal(char* out, std::uint64_t value) {
  const int digits = CountDigits(value);
  char* end = out + digits;
  char* p = end;
  while (value >= 100) {
    const unsigned pair = static_cast<unsigned>(value % 100);
    value /= 100;
    p -= 2;
    std::memcpy(p, &kDigitPairs.text[2 * pair], 2);
  }
  if (value >= 10) {
    p -= 2;
    std::memcpy(p, &kDigitPairs.text[2 * value], 2);
  } else {
    *--p = static_cast<char>('0' + value);
  }
  return end;
}

char* WriteDecimal(char* out, std::int64_t value) {
  if (value < 0) {
    *out++ = '-';
    return WriteUnsignedDecimal(out, 0 - static_cast<std::uint64_t>(value));
  }
  return WriteUnsignedDecimal(out, static_cast<std::uint64_t>(value));
}

}  // namespace casegen
