#ifndef CASEGEN_DECIMAL_H_
#define CASEGEN_DECIMAL_H_

#include <cstddef>
#include <cstdint>

namespace casegen {

// The most characters WriteDecimal writes: "-9223372036854775808".
inline constexpr int kMaxDecimalLength = 20;

// The room a conversion needs at `out`: digits are stored four at a time,
// so up to three bytes past the returned end may be overwritten.
inline constexpr int kDecimalRoom = kMaxDecimalLength + 4;

// Writes `value` in decimal, as "%lld" would, at `out` and returns the end of
// what it wrote. Precondition: `out` has room for kDecimalRoom chars.
char* WriteDecimal(char* out, std::int64_t value);

// The same for a value known to be non-negative.
char* WriteUnsignedDecimal(char* out, std::uint64_t value);

// Writes each of values[0..count), all non-negative, followed by one blank:
// the hot loop of an input file. Precondition: `out` has room for
// count * (kDecimalRoom + 1) chars.
char* WriteValues(char* out, const std::int64_t* values, std::size_t count);

}  // namespace casegen

#endif  // CASEGEN_DECIMAL_H_
