#ifndef CASEGEN_STEP_COST_H_
#define CASEGEN_STEP_COST_H_

// What the steps of the mistakes that take too long (quadratic, brute) cost
// on the running machine, measured by timing casegen's copies of their
// loops, and the verdict those seconds give against a time limit.

#include <cstdint>

#include "mistakes.h"

namespace casegen {

// The time limit the timed verdicts are given against, in seconds: the one
// the step counts stand for (report.h, kTooManySteps).
inline constexpr double kTimeLimitSeconds = 2.0;

// The least relative noise a timed verdict allows for, whatever the rounds
// measured: the programs are compiled by a judge, not as casegen's copies.
inline constexpr double kLeastNoise = 0.25;

// Seconds a step of one program's loop, in the two kinds of step its time
// is made of; and how far the measured rounds spread.
struct StepCost {
  // quadratic: a stretch that fits, and one that does not; brute: a
  // stretch that fits, and the end of a left end's run (the stretch that
  // does not fit, or the end of the values).
  double fitting = 0;
  double other = 0;
  // (slowest - fastest) / median of the rounds, the larger of the two kinds.
  double spread = 0;
};

// The costs a timed report gives its verdicts by.
struct StepCosts {
  StepCost quadratic;
  StepCost brute;
};

// Times casegen's copy of `mistake`'s loop (one of Verdict::kTimeLimit) in
// a few short rounds, about a tenth of a second in all, into *cost; false
// where the clock did not move meanwhile, so that no cost was measured.
bool MeasureStepCost(Mistake mistake, StepCost* cost);

// The seconds the program takes on a case whose steps are `fitting`
// stretches that fit and `other` steps of the other kind.
double SecondsOf(const StepCost& cost, std::uint64_t fitting,
                 std::uint64_t other);

enum class TimedVerdict {
  kPasses,     // within the limit beyond noise
  kUncertain,  // within the noise of the limit either way
  kCaught,     // past the limit beyond noise
};

// The verdict of `seconds` against `limit`, allowing for a relative noise
// `noise`: caught only where seconds / (1 + noise) is past the limit, passing
// only where seconds * (1 + noise) is within it.
TimedVerdict TimedVerdictOf(double seconds, double limit, double noise);

}  // namespace casegen

#endif  // CASEGEN_STEP_COST_H_
