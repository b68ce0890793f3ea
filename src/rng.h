#ifndef CASEGEN_RNG_H_
#define CASEGEN_RNG_H_

#include <cstdint>

namespace casegen {

// The 64-bit Windows C runtime's srand/rand, reproduced exactly so that one
// seed gives the same draws, and so the same case files, on every platform.
class Rng {
 public:
  static constexpr int kMaxDraw = 32767;

  explicit Rng(std::uint32_t seed) : state_(seed) {}

  // Returns the next draw, from 0 to kMaxDraw.
  int Next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t state_;
};

}  // namespace casegen

#endif  // CASEGEN_RNG_H_
