#ifndef CASEGEN_SHAPES_H_
#define CASEGEN_SHAPES_H_

// The values of a plan's case, by its shape, from its seed alone; and the
// limit tied to them. Portable code, the same on every system and level.

#include <cstdint>
#include <vector>

#include "plan.h"
#include "status.h"

namespace casegen {

// How far from V the values of near=V are drawn, either side.
inline constexpr std::int64_t kNearSpread = 1024;

// Sets *values to the line's count values of its shape, each from 1 to its
// bound, drawn from Rng(seed):
// - random: the values a run seeded with `seed` draws for the line as its
//   first case;
// - sorted, reversed: those values in rising or falling order;
// - equal: every value the bound;
// - spikes: ones, with one value in kSpikeEvery (and at least one) at the
//   bound, at drawn places;
// - ramp: rising evenly from 1 to the bound (the bound alone for one
//   value);
// - near=V: drawn evenly from V - kNearSpread to V + kNearSpread, kept
//   within 1 to the bound.
void MakeValues(const PlanLine& line, std::uint32_t seed,
                std::vector<std::int64_t>* values);

// One value in this many of spikes is at the bound.
inline constexpr std::int64_t kSpikeEvery = 100;

// The sum, the largest and the smallest of a case's values.
struct ValueFacts {
  unsigned __int128 total = 0;
  std::int64_t largest = 0;
  std::int64_t smallest = 0;
};
ValueFacts FactsOf(const std::vector<std::int64_t>& values);

// The line's limit for values of `facts`: its number, or total, total-K,
// max, max-1 or min-1 of them. False where that is outside the signed
// 64-bit range (a total too large).
bool LimitOf(const PlanLine& line, const ValueFacts& facts,
             std::int64_t* limit);

}  // namespace casegen

#endif  // CASEGEN_SHAPES_H_
