#ifndef CASEGEN_WINDOW_H_
#define CASEGEN_WINDOW_H_

#include <cstdint>
#include <vector>

#include "window_ranks.h"

namespace casegen {

inline constexpr std::int64_t kAnswerModulus = 1000000007;

struct WindowChain;

// The portable kernels of the window, each of a StretchWindow type below;
// the levels' own are in kernels.h, each tested against these.

// A StretchWindow::FindFitting: the plain loop.
std::int64_t FindFittingPortable(const std::int64_t* values, std::int64_t from,
                                 std::int64_t end, std::uint64_t limit);

// A StretchWindow::RunChains over chains[0..kWindowChains)
// (window_chains.h), none past values[end).
void RunChainsPortable(const std::int64_t* values, std::uint64_t limit,
                       std::int64_t end, std::int64_t length,
                       WindowChain* chains);

// A StretchWindow::RunRanks over chains[0..kRankChains) (window_ranks.h),
// under StepRank's preconditions for every end: each chain's right and
// left move on, and the sum of L(r) over all the ends taken is added to
// the chains' lefts (to any of them: only their total is read).
void RunRanksPortable(const std::int64_t* sums, std::int64_t limit,
                      std::int64_t length, RankChain* chains);

// A RankKernels::sum_values.
std::int64_t SumValuesPortable(const std::int64_t* values, std::int64_t count,
                               std::int64_t sum, std::int64_t* sums);

// The sliding window over a table of values, fed a run of values at a
// time: after Extend has taken values[0..n), stretches() is the exact
// number of non-empty stretches of them whose sum is at most the limit (at
// most n * (n + 1) / 2, so no reduction is needed on the way). A negative
// limit counts nothing. Precondition of every value: at least 1. A value
// above the limit empties the window, so the window sum (at most the limit
// before a value at most the limit is added) stays below 2^64.
class StretchWindow {
 public:
  // Returns the index of the first of values[from..end) that is at most
  // `limit`, or `end` if none is.
  using FindFitting = std::int64_t (*)(const std::int64_t* values,
                                       std::int64_t from, std::int64_t end,
                                       std::uint64_t limit);

  // Runs `length` steps of each of the chains (window_chains.h) side by
  // side, reading no value at or past values[end].
  using RunChains = void (*)(const std::int64_t* values, std::uint64_t limit,
                             std::int64_t end, std::int64_t length,
                             WindowChain* chains);

  // Runs `length` right ends of each of the ranked chains
  // (window_ranks.h) side by side.
  using RunRanks = void (*)(const std::int64_t* sums, std::int64_t limit,
                            std::int64_t length, RankChain* chains);

  // The ranked mode's kernels.
  struct RankKernels {
    // Writes sums[i] = sum + values[0] + ... + values[i] for each i below
    // count and returns the last (`sum` where count is 0). Precondition:
    // no sum passes 2^63 - 1.
    std::int64_t (*sum_values)(const std::int64_t* values, std::int64_t count,
                               std::int64_t sum, std::int64_t* sums);
    RunRanks run;
  };

  // The largest value the ranked mode takes: the prefix sums of
  // kRankRoom such values stay below kRankSumCeiling.
  static constexpr std::int64_t kRankRoom = 8192;
  static constexpr std::int64_t kRankLargest =
      (kRankSumCeiling - 1) / kRankRoom;

  // How a run of values is taken in. kChains: the run is cut into four
  // stretches of right ends, each counted by a chain of its own started
  // from its window found by walking back, the four chains' steps
  // interleaved so that none waits on another's loads, and each step lets
  // up to two values leave without a branch. Where most values fit the
  // limit this is several times faster than one chain. kSingle: one
  // chain, `find` passing over runs of values above the limit (which add
  // no stretch and leave the window empty); best where most values are
  // above it. kRanks: where no value exceeds kRankLargest and the limit
  // is below 2^62, over the prefix sums of up to kRankRoom values at a
  // time, four chains side by side, each right end's left end found by
  // compares from the last one's, with no walk back and no value's sum
  // that can wrap; elsewhere as kChains. All three count exactly the same.
  enum class Mode { kSingle, kChains, kRanks };

  // The mode that counts fastest for values up to `largest` under `limit`
  // (measured): where most values fit the limit, the chains (over prefix
  // sums where the values are small enough); where most are above it, one
  // chain passing over them with the finder.
  static Mode ModeFor(std::uint64_t largest, std::int64_t limit) {
    return limit >= 0 && largest / 2 <= static_cast<std::uint64_t>(limit)
               ? Mode::kRanks
               : Mode::kSingle;
  }

  // `find`, `run_chains` and `ranks` are a level's kernels (kernels.h),
  // the portable ones by default. `largest`: no value exceeds it (kRanks
  // only; the ranked mode applies where it is at most kRankLargest).
  explicit StretchWindow(
      std::int64_t limit, FindFitting find = FindFittingPortable,
      Mode mode = Mode::kChains, RunChains run_chains = RunChainsPortable,
      RankKernels ranks = {SumValuesPortable, RunRanksPortable},
      std::int64_t largest = 0)
      : limit_(limit < 0 ? 0 : static_cast<std::uint64_t>(limit)),
        find_(find),
        mode_(limit < 0 ? Mode::kSingle : mode),
        run_chains_(run_chains),
        ranks_(ranks),
        ranked_(mode_ == Mode::kRanks && largest >= 1 &&
                largest <= kRankLargest && limit < kRankSumCeiling),
        largest_(largest) {}

  // Takes values[begin..end) into the count; `begin` is where the last
  // run ended (0 at first), and values[0..begin) are as they were.
  void Extend(const std::int64_t* values, std::int64_t begin, std::int64_t end);

  std::uint64_t stretches() const { return stretches_; }

  // The first value the window may read again: the values before it are
  // never read again, and may go.
  std::int64_t first_needed() const { return left_; }

  // Renumbers the values, value i becoming value i - by, as where the
  // values from first_needed() on have moved `by` places towards the
  // table's start. Precondition: 0 <= by <= first_needed().
  void Shift(std::int64_t by);

 private:
  void ExtendSingle(const std::int64_t* values, std::int64_t begin,
                    std::int64_t end);
  // Returns false, having taken nothing, where a chain's walk back would
  // be too long (a window of many values): one chain does that run.
  bool ExtendChains(const std::int64_t* values, std::int64_t begin,
                    std::int64_t end);
  // Takes values[begin..x) in the ranked mode and returns x: `end`, or
  // less where the window has grown too long for the prefix sums held.
  std::int64_t ExtendRanks(const std::int64_t* values, std::int64_t begin,
                           std::int64_t end);
  std::int64_t SumValues(const std::int64_t* values, std::int64_t count,
                         std::int64_t sum, std::int64_t* sums) const;
  // Counts right ends [b, e) of the prefix sums held, b..e relative to
  // base_, and moves the window to e's.
  void CountRanked(std::int64_t b, std::int64_t e);

  std::uint64_t limit_;  // 0 for a negative limit: every value is above it
  FindFitting find_;
  Mode mode_;
  RunChains run_chains_;
  RankKernels ranks_;
  bool ranked_;  // the ranked mode applies
  std::int64_t largest_;
  // The ranked mode's prefix sums: sums_[i] is the sum of values[base_ ..
  // base_ + i), for base_ + i up to summed_ (-1: none held).
  std::vector<std::int64_t> sums_;
  std::int64_t base_ = 0;
  std::int64_t summed_ = -1;
  std::int64_t left_ = 0;  // the first value in the window
  std::uint64_t sum_ = 0;  // the sum of the values in the window
  std::uint64_t stretches_ = 0;
};

// Counts the non-empty contiguous stretches of values[0..count) whose sum is
// at most `limit`, modulo kAnswerModulus, exactly for every limit and every
// positive value. Precondition: every value is at least 1.
std::int64_t CountStretches(const std::int64_t* values, std::int64_t count,
                            std::int64_t limit);

}  // namespace casegen

#endif  // CASEGEN_WINDOW_H_
