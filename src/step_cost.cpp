#include "step_cost.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstdint>
#include <vector>

namespace casegen {
namespace {

constexpr std::int64_t kModulus = 1000000007;

// The copies of the programs' loops (mistakes.cpp), statement for
// statement, out of line so that no value of the measurement is known to
// them; each returns its count so that no loop is dropped.
#if defined(__GNUC__)
#define CASEGEN_OUT_OF_LINE __attribute__((noinline))
#else
#define CASEGEN_OUT_OF_LINE
#endif

CASEGEN_OUT_OF_LINE std::int64_t QuadraticLoop(const std::int64_t* a,
                                               std::int64_t n,
                                               std::int64_t lim) {
  std::int64_t ans = 0;
  for (std::int64_t l = 0; l < n; l++) {
    std::uint64_t s = 0;
    for (std::int64_t r = l; r < n; r++) {
      s += static_cast<std::uint64_t>(a[r]);
      if (s <= static_cast<std::uint64_t>(lim)) ans = (ans + 1) % kModulus;
    }
  }
  return ans;
}

CASEGEN_OUT_OF_LINE std::int64_t BruteLoop(const std::int64_t* a,
                                           std::int64_t n, std::int64_t lim) {
  std::int64_t ans = 0;
  for (std::int64_t l = 0; l < n; l++) {
    std::uint64_t s = 0;
    for (std::int64_t r = l; r < n && (s += static_cast<std::uint64_t>(a[r])) <=
                                          static_cast<std::uint64_t>(lim);
         r++) {
      ans = (ans + 1) % kModulus;
    }
  }
  return ans;
}

volatile std::int64_t g_sink;

// The rounds each kind of step is timed in, the least time of a round,
// and the most steps a round takes to reach it (so that a clock that
// stands still, or one too coarse, cannot keep the calls doubling).
constexpr int kRounds = 5;
constexpr double kLeastRound = 0.004;
constexpr double kMostRoundSteps = 1 << 26;

struct Timing {
  double median = 0;  // seconds a step
  double spread = 0;  // (slowest - fastest) / median
};

// Times `loop` over `values` under `limit`, `steps` steps a call: calls
// are repeated until a round lasts kLeastRound (or takes kMostRoundSteps),
// then kRounds rounds taken.
Timing TimeSteps(std::int64_t (*loop)(const std::int64_t*, std::int64_t,
                                      std::int64_t),
                 const std::vector<std::int64_t>& values, std::int64_t limit,
                 double steps) {
  using Clock = std::chrono::steady_clock;
  const std::int64_t n = static_cast<std::int64_t>(values.size());
  auto round = [&](int calls) {
    const Clock::time_point start = Clock::now();
    for (int k = 0; k < calls; ++k) g_sink = loop(values.data(), n, limit);
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
  int calls = 1;
  while (round(calls) < kLeastRound && 2 * calls * steps <= kMostRoundSteps) {
    calls *= 2;
  }
  double seconds[kRounds];
  for (double& s : seconds) s = round(calls) / (calls * steps);
  std::sort(seconds, seconds + kRounds);
  Timing timing;
  timing.median = seconds[kRounds / 2];
  timing.spread = timing.median > 0
                      ? (seconds[kRounds - 1] - seconds[0]) / timing.median
                      : 0;
  return timing;
}

}  // namespace

bool MeasureStepCost(Mistake mistake, StepCost* measured) {
  assert(VerdictOf(mistake) == Verdict::kTimeLimit);
  // Values of 1: every stretch fits under the largest limit, none under 0.
  constexpr std::int64_t kFitAll = INT64_MAX;
  StepCost cost;
  Timing fitting, other;
  if (mistake == Mistake::kQuadratic) {
    const std::vector<std::int64_t> values(1024, 1);
    const double steps = 1024.0 * 1025.0 / 2;
    fitting = TimeSteps(QuadraticLoop, values, kFitAll, steps);
    other = TimeSteps(QuadraticLoop, values, 0, steps);
  } else {
    // Fitting: the stretches, beside which the ends are few; the ends: one
    // step for each left end.
    const std::vector<std::int64_t> few(1024, 1);
    fitting = TimeSteps(BruteLoop, few, kFitAll, 1024.0 * 1025.0 / 2);
    const std::vector<std::int64_t> many(1 << 16, 1);
    other = TimeSteps(BruteLoop, many, 0, 1 << 16);
  }
  cost.fitting = fitting.median;
  cost.other = other.median;
  cost.spread = std::max(fitting.spread, other.spread);
  *measured = cost;
  return cost.fitting > 0 && cost.other > 0;
}

double SecondsOf(const StepCost& cost, std::uint64_t fitting,
                 std::uint64_t other) {
  return static_cast<double>(fitting) * cost.fitting +
         static_cast<double>(other) * cost.other;
}

TimedVerdict TimedVerdictOf(double seconds, double limit, double noise) {
  if (seconds / (1 + noise) > limit) return TimedVerdict::kCaught;
  if (seconds * (1 + noise) <= limit) return TimedVerdict::kPasses;
  return TimedVerdict::kUncertain;
}

}  // namespace casegen
