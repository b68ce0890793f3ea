#ifndef CASEGEN_RNG_H_
#define CASEGEN_RNG_H_

#include <cstdint>

namespace casegen {
namespace rng_internal {

inline constexpr std::uint32_t kMultiplier = 214013u;
inline constexpr std::uint32_t kIncrement = 2531011u;

// x -> multiplier * x + increment (mod 2^32), taken `steps` times at once.
struct Jump {
  std::uint32_t multiplier;
  std::uint32_t increment;
};
constexpr Jump JumpOf(int steps) {
  Jump jump{1u, 0u};
  for (int i = 0; i < steps; ++i) {
    jump.multiplier *= kMultiplier;
    jump.increment = jump.increment * kMultiplier + kIncrement;
  }
  return jump;
}

// The same jump for any number of steps, by squaring: at most 64 rounds.
constexpr Jump JumpOfMany(std::uint64_t steps) {
  Jump jump{1u, 0u};
  Jump power{kMultiplier, kIncrement};  // 2^k steps
  for (; steps != 0; steps >>= 1) {
    if (steps & 1) {
      jump = {jump.multiplier * power.multiplier,
              jump.increment * power.multiplier + power.increment};
    }
    power = {power.multiplier * power.multiplier,
             power.increment * power.multiplier + power.increment};
  }
  return jump;
}

}  // namespace rng_internal

// The 64-bit Windows C runtime's srand/rand, reproduced exactly so that one
// seed gives the same draws, and so the same case files, on every platform.
class Rng {
 public:
  static constexpr int kMaxDraw = 32767;

  explicit Rng(std::uint32_t seed) : state_(seed) {}

  // The state after the draws so far: Rng(state()) draws on from here.
  std::uint32_t state() const { return state_; }

  // Returns the next draw, from 0 to kMaxDraw.
  int Next() {
    state_ = state_ * kMultiplier + kIncrement;
    return Draw(state_);
  }

  // Moves on as `draws` calls of Next would.
  void Skip(std::uint64_t draws) {
    const rng_internal::Jump jump = rng_internal::JumpOfMany(draws);
    state_ = state_ * jump.multiplier + jump.increment;
  }

  // The next four draws, the same as four calls of Next. Each comes straight
  // from the current state by a jump-ahead step, so the four multiplications
  // do not wait for one another.
  struct Four {
    int d[4];
  };
  Four NextFour() {
    const std::uint32_t x = state_;
    Four four;
    four.d[0] = Draw(x * kMultiplier + kIncrement);
    four.d[1] = Draw(x * kJump2.multiplier + kJump2.increment);
    four.d[2] = Draw(x * kJump3.multiplier + kJump3.increment);
    state_ = x * kJump4.multiplier + kJump4.increment;
    four.d[3] = Draw(state_);
    return four;
  }

 private:
  static constexpr std::uint32_t kMultiplier = rng_internal::kMultiplier;
  static constexpr std::uint32_t kIncrement = rng_internal::kIncrement;

  static constexpr rng_internal::Jump kJump2 = rng_internal::JumpOf(2);
  static constexpr rng_internal::Jump kJump3 = rng_internal::JumpOf(3);
  static constexpr rng_internal::Jump kJump4 = rng_internal::JumpOf(4);

  static int Draw(std::uint32_t state) {
    return static_cast<int>((state >> 16) & 0x7FFF);
  }

  std::uint32_t state_;
};

}  // namespace casegen

#endif  // CASEGEN_RNG_H_
