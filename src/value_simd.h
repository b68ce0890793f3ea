#ifndef CASEGEN_VALUE_SIMD_H_
#define CASEGEN_VALUE_SIMD_H_

#include <cstdint>

#include "rng.h"

namespace casegen {

// Whether DrawSmallVector runs here: an x86-64 build on a processor (and
// system) with AVX-512F and AVX-512VL, unless AllowVectorDraws(false).
bool HaveVectorDraws();

// Lets the tests run the portable path on any processor.
void AllowVectorDraws(bool allow);

// Draws `count` values for a bound of magnitude m into values[0..count),
// the same values from the same draws as DrawValues, eight values at a
// time in vector lanes. Precondition: HaveVectorDraws(), 1 <= m <=
// value_internal::kLargest32BitBound (every dividend fits 32 bits).
void DrawSmallVector(Rng& rng, std::uint32_t m, std::int64_t* values,
                     std::int64_t count);

}  // namespace casegen

#endif  // CASEGEN_VALUE_SIMD_H_
