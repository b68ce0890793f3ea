#include "window.h"

#include <cassert>

#include "window_chains.h"

namespace casegen {

namespace {

// Runs shorter than this are taken by one chain: the chains' walks back
// would cost more than they save.
constexpr std::int64_t kLeastChainedRun = 512;

// The longest walk back that a chain's start may take, in values, for a
// run of `run` values: a window longer than a few runs is cheaper to
// follow with one chain.
constexpr std::int64_t LongestWalk(std::int64_t run) { return 2 * run; }

// The window of right end start - 1: walks back from `start` while the
// sum stays within the limit, never below `floor` (where the window of an
// earlier right end begins). Returns false past `longest` values.
bool WalkBack(const std::int64_t* values, std::uint64_t limit,
              std::int64_t floor, std::int64_t start, std::int64_t longest,
              WindowChain* c) {
  std::int64_t left = start;
  std::uint64_t sum = 0;
  // Four at a time while all four are small enough that no sum wraps: the
  // sum is at most the limit and each of four values below 2^61.
  constexpr std::uint64_t kSmall = std::uint64_t{1} << 61;
  if (limit < kSmall) {
    while (left - 4 >= floor) {
      const std::uint64_t a = static_cast<std::uint64_t>(values[left - 1]);
      const std::uint64_t b = static_cast<std::uint64_t>(values[left - 2]);
      const std::uint64_t d = static_cast<std::uint64_t>(values[left - 3]);
      const std::uint64_t e = static_cast<std::uint64_t>(values[left - 4]);
      if ((a | b | d | e) >= kSmall) break;
      const std::uint64_t more = sum + a + b + d + e;
      if (more > limit) break;
      sum = more;
      left -= 4;
      if (start - left > longest) return false;
    }
  }
  while (left > floor) {
    const std::uint64_t more =
        sum + static_cast<std::uint64_t>(values[left - 1]);
    // `more` cannot wrap: sum <= limit < 2^63 and every value below 2^63.
    if (more > limit) break;
    sum = more;
    --left;
    if (start - left > longest) return false;
  }
  *c = WindowChain{start, left, sum, 0};
  return true;
}

}  // namespace

void RunChainsPortable(const std::int64_t* values, std::uint64_t limit,
                       std::int64_t end, std::int64_t length,
                       WindowChain* chains) {
  (void)end;
  for (std::int64_t i = 0; i < length; ++i) {
    for (int k = 0; k < kWindowChains; ++k) StepChain(values, limit, chains[k]);
  }
}

void StretchWindow::Extend(const std::int64_t* values, std::int64_t begin,
                           std::int64_t end) {
  assert(begin >= left_ && begin <= end);
  if (mode_ == Mode::kChains && end - begin >= kLeastChainedRun &&
      ExtendChains(values, begin, end)) {
    return;
  }
  ExtendSingle(values, begin, end);
}

bool StretchWindow::ExtendChains(const std::int64_t* values, std::int64_t begin,
                                 std::int64_t end) {
  constexpr int kChains = kWindowChains;
  const std::int64_t length = (end - begin) / kChains;
  const std::uint64_t limit = limit_;
  WindowChain chains[kChains];
  chains[0] = WindowChain{begin, left_, sum_, 0};
  for (int k = 1; k < kChains; ++k) {
    if (!WalkBack(values, limit, left_, begin + k * length,
                  LongestWalk(end - begin), &chains[k])) {
      return false;
    }
  }
  // The four chains side by side; the last one then takes the rest.
  if (run_chains_ != nullptr) {
    run_chains_(values, limit, end, length, chains);
  } else {
    RunChainsPortable(values, limit, end, length, chains);
  }
  WindowChain& last = chains[kChains - 1];
  while (last.right < end) StepChain(values, limit, last);
  std::uint64_t stretches = stretches_;
  for (const WindowChain& c : chains) stretches += c.stretches;
  stretches_ = stretches;
  left_ = last.left;
  sum_ = last.sum;
  return true;
}

void StretchWindow::ExtendSingle(const std::int64_t* values, std::int64_t begin,
                                 std::int64_t end) {
  // Kept in locals: the loads from `values` could alias the members.
  const std::uint64_t limit = limit_;
  std::int64_t left = left_;
  std::uint64_t sum = sum_;
  std::uint64_t stretches = stretches_;
  std::int64_t right = begin;
  while (right < end) {
    assert(values[right] >= 1);
    const std::uint64_t value = static_cast<std::uint64_t>(values[right]);
    if (value > limit) {
      // A value above the limit empties the window, as does each one above
      // it that follows, adding no stretch. A run longer than one is passed
      // over by find_ where given.
      ++right;
      if (find_ != nullptr && right < end) {
        const std::uint64_t next = static_cast<std::uint64_t>(values[right]);
        if (next > limit) right = find_(values, right + 1, end, limit);
      }
      sum = 0;
      left = right;
      continue;
    }
    // The stretches that end at `right`: values leave from the left until
    // the window fits.
    sum += value;
    while (sum > limit) {
      sum -= static_cast<std::uint64_t>(values[left]);
      ++left;
    }
    ++right;
    stretches += static_cast<std::uint64_t>(right - left);
  }
  left_ = left;
  sum_ = sum;
  stretches_ = stretches;
}

std::int64_t CountStretches(const std::int64_t* values, std::int64_t count,
                            std::int64_t limit) {
  if (count <= 0) return 0;
  StretchWindow window(limit);  // the chained mode: most tables fit
  window.Extend(values, 0, count);
  return static_cast<std::int64_t>(window.stretches() %
                                   static_cast<std::uint64_t>(kAnswerModulus));
}

}  // namespace casegen
