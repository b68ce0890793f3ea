#ifndef CASEGEN_DECIMAL_H_
#define CASEGEN_DECIMAL_H_

#include <cstdint>

namespace casegen {

// The most characters WriteDecimal writes: "-9223372036854775808".
inline constexpr int kMaxDecimalLength = 20;

// Writes `value` in decimal, as "%lld" would, at `out` and returns the end of
// what it wrote. Precondition: `out` has room for kMaxDecimalLength chars.
char* WriteDecimal(char* out, std::int64_t value);

// The same for a magnitude known to be non-negative: the hot path for values.
char* WriteUnsignedDecimal(char* out, std::uint64_t value);

}  // namespace casegen

#endif  // CASEGEN_DECIMAL_H_
