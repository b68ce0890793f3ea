#include "decimal.h"

#include "digits.h"

namespace casegen {

static_assert(kDecimalRoom >= digits::kRoom, "room for the word stores");

char* WriteUnsignedDecimal(char* out, std::uint64_t value) {
  return digits::WriteUnsigned(out, value);
}

char* WriteValues(char* out, const std::int64_t* values, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    out = digits::WriteUnsigned(out, static_cast<std::uint64_t>(values[i]));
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
