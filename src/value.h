#ifndef CASEGEN_VALUE_H_
#define CASEGEN_VALUE_H_

#include <cstdint>

#include "rng.h"

namespace casegen {

// Above this magnitude no step of the value formula ever reduces: it is the
// largest product the last step can form, (((32767+1)*32767+1)*32767+1)*32767.
inline constexpr std::uint64_t kLargestProduct = 1152815955785482240u;

// The magnitude a bound acts with: its absolute value, 2^63 for INT64_MIN.
inline std::uint64_t BoundMagnitude(std::int64_t bound) {
  return bound < 0 ? 0 - static_cast<std::uint64_t>(bound)
                   : static_cast<std::uint64_t>(bound);
}

// The value formula as plainly as it can be written: four draws d1..d4,
// t = (d1 mod |bound|) + 1, then three times t = ((t * d) mod |bound|) + 1.
// Returns a value in 1..|bound|. Precondition: bound != 0. The reference
// that DrawValues is tested against.
std::int64_t DrawValuePlain(Rng& rng, std::int64_t bound);

// Draws `count` values for `bound` into values[0..count), in order: the same
// values, from the same draws, as `count` calls of DrawValuePlain. The
// draws of a value are computed side by side, a step whose dividend cannot
// reach |bound| takes no remainder (none does above kLargestProduct), and
// the arithmetic is 32-bit where |bound| * 32767 fits. Precondition:
// bound != 0 or count <= 0.
void DrawValues(Rng& rng, std::int64_t bound, std::int64_t* values,
                std::int64_t count);

}  // namespace casegen

#endif  // CASEGEN_VALUE_H_
