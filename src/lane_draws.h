#ifndef CASEGEN_LANE_DRAWS_H_
#define CASEGEN_LANE_DRAWS_H_

// What every level's lane draws share: the jump-ahead constants that take
// one state to each of the 64 draws behind sixteen values, so that lanes
// draw side by side the values the generator draws one after another.
// Internal to the library.

#include <cstdint>

#include "rng.h"

namespace casegen {
namespace lane_draws {

// The values one step of the lane draws makes.
inline constexpr int kStepValues = 16;

// The jump-ahead constants of the 64 draws behind sixteen values: lane i
// of multiplier[k] and increment[k] takes a state to the one draw
// 4i + k + 1 comes from.
struct Jumps {
  alignas(64) std::uint32_t multiplier[4][kStepValues];
  alignas(64) std::uint32_t increment[4][kStepValues];
  rng_internal::Jump all;  // the 64 draws of a step at once
};

constexpr Jumps MakeJumps() {
  Jumps jumps{};
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < kStepValues; ++i) {
      const rng_internal::Jump jump = rng_internal::JumpOf(4 * i + k + 1);
      jumps.multiplier[k][i] = jump.multiplier;
      jumps.increment[k][i] = jump.increment;
    }
  }
  jumps.all = rng_internal::JumpOf(4 * kStepValues);
  return jumps;
}
inline constexpr Jumps kJumps = MakeJumps();

}  // namespace lane_draws
}  // namespace casegen

#endif  // CASEGEN_LANE_DRAWS_H_
