#ifndef CASEGEN_VECTOR_H_
#define CASEGEN_VECTOR_H_

// The AVX-512 paths, each chosen at run time beside the portable code it
// matches value for value and byte for byte.

#include <cstddef>
#include <cstdint>

#include "rng.h"

namespace casegen {

// Whether DrawValuesVector runs here: an x86-64 build on a processor (and
// system) with AVX-512F, VL and DQ, unless AllowVectorCode(false).
bool HaveVectorDraws();

// Whether WriteValuesVector runs here: as HaveVectorDraws, and AVX-512BW
// and VBMI2 too.
bool HaveVectorDigits();

// Lets the tests run the portable paths on any processor.
void AllowVectorCode(bool allow);

// Draws `count` values for a bound of magnitude m into values[0..count),
// the same values from the same draws as DrawValues, sixteen values at a
// time in vector lanes: 32-bit lanes where every dividend fits (remainders
// from a single-precision reciprocal), else 64-bit ones (from a
// double-precision one). Precondition: HaveVectorDraws(), 1 <= m <= 2^63.
void DrawValuesVector(Rng& rng, std::uint64_t m, std::int64_t* values,
                      std::int64_t count);

// Writes each of values[0..count), all from 1 to 2^63 - 1, followed by one
// blank, as WriteValues does: eight values at a time are split into
// 8-digit parts and digits in vector lanes, and their text packed together
// by byte compression. Returns the end of the text.
// Preconditions: HaveVectorDigits(); `out` has room for the text and 64
// bytes more (its stores reach that far past the text's end).
char* WriteValuesVector(char* out, const std::int64_t* values,
                        std::size_t count);

// The index of the first of values[from..end) at most `limit`, or `end`
// if none is; a StretchWindow::FindFitting comparing eight values a step.
// Precondition: HaveVectorDraws(), from <= end.
std::int64_t FindFittingVector(const std::int64_t* values, std::int64_t from,
                               std::int64_t end, std::uint64_t limit);

}  // namespace casegen

#endif  // CASEGEN_VECTOR_H_
