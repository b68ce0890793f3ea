#ifndef CASEGEN_WINDOW_H_
#define CASEGEN_WINDOW_H_

#include <cstdint>

namespace casegen {

inline constexpr std::int64_t kAnswerModulus = 1000000007;

struct WindowChain;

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

  // How a run of values is taken in. kChains: the run is cut into four
  // stretches of right ends, each counted by a chain of its own started
  // from its window found by walking back, the four chains' steps
  // interleaved so that none waits on another's loads, and each step lets
  // up to two values leave without a branch. Where most values fit the
  // limit this is several times faster than one chain. kSingle: one
  // chain, `find` passing over runs of values above the limit (which add
  // no stretch and leave the window empty); best where most values are
  // above it. Both count exactly the same.
  enum class Mode { kSingle, kChains };

  // `run_chains` runs the chains (null: the portable way).
  explicit StretchWindow(std::int64_t limit, FindFitting find = nullptr,
                         Mode mode = Mode::kChains,
                         RunChains run_chains = nullptr)
      : limit_(limit < 0 ? 0 : static_cast<std::uint64_t>(limit)),
        find_(find),
        mode_(limit < 0 ? Mode::kSingle : mode),
        run_chains_(run_chains) {}

  // Takes values[begin..end) into the count; `begin` is where the last
  // run ended (0 at first), and values[0..begin) are as they were.
  void Extend(const std::int64_t* values, std::int64_t begin, std::int64_t end);

  std::uint64_t stretches() const { return stretches_; }

 private:
  void ExtendSingle(const std::int64_t* values, std::int64_t begin,
                    std::int64_t end);
  // Returns false, having taken nothing, where a chain's walk back would
  // be too long (a window of many values): one chain does that run.
  bool ExtendChains(const std::int64_t* values, std::int64_t begin,
                    std::int64_t end);

  std::uint64_t limit_;  // 0 for a negative limit: every value is above it
  FindFitting find_;     // nullptr: the plain loop
  Mode mode_;
  RunChains run_chains_;   // nullptr: the portable way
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
