#ifndef CASEGEN_WINDOW_RANKS_H_
#define CASEGEN_WINDOW_RANKS_H_

// The chains of the window's ranked mode (window.h), shared by the portable
// code and the levels' kernels that run them. Internal to the library.
//
// The ranked mode counts over prefix sums: with S[i] the sum of the run's
// first i values, the window of right end r begins at L(r), the first l
// with S[l] >= S[r + 1] - limit, and adds r + 1 - L(r) stretches. L only
// grows, so each right end's left end is found among a few values past the
// last one's, by compares that no sum can make wrap.

#include <cstdint>

namespace casegen {

// Every prefix sum the ranked mode keeps is below this, and so is the
// limit: a sum plus the limit stays below 2^63.
inline constexpr std::int64_t kRankSumCeiling = std::int64_t{1} << 62;

// Past the last prefix sum, kRankPad copies of kRankSumCeiling: a left end
// never passes them, so a kernel may read that far without a check.
inline constexpr std::int64_t kRankPad = 16;

// One chain of right ends over the prefix sums: `right` the next right end,
// `left` the window's first value (L(right - 1)), `lefts` the sum of L(r)
// over the ends it took (an index sum: it cannot wrap for any run held).
struct RankChain {
  std::int64_t right;
  std::int64_t left;
  std::uint64_t lefts;
};

// The window's first value for the right end whose prefix sum less the
// limit is `due`, found from the last end's, `left`. Precondition: the
// prefix sums from `left` on are increasing, below kRankSumCeiling and
// followed by the pad, and `due` is at most the one after that right end.
inline std::int64_t NextLeft(const std::int64_t* sums, std::int64_t due,
                             std::int64_t left) {
  // Compared unsigned, with a due below 0 raised to 0 (no sum is below
  // either), so that each compare's carry is added in without a branch.
  const std::uint64_t least =
      static_cast<std::uint64_t>(due < 0 ? std::int64_t{0} : due);
  const std::uint64_t* const u = reinterpret_cast<const std::uint64_t*>(sums);
  // Four candidates a pass: a left end moves by one a right end on
  // average.
  for (;;) {
    std::uint64_t gone = u[left] < least;
    gone += u[left + 1] < least;
    gone += u[left + 2] < least;
    gone += u[left + 3] < least;
    left += static_cast<std::int64_t>(gone);
    if (gone < 4) return left;
  }
}

// Takes right end c.right into chain c. Precondition: sums[0..c.right + 1]
// are the prefix sums, increasing, below kRankSumCeiling, followed by the
// pad; 0 <= limit < kRankSumCeiling; c.left is L(c.right - 1).
inline void StepRank(const std::int64_t* sums, std::int64_t limit,
                     RankChain& c) {
  c.left = NextLeft(sums, sums[c.right + 1] - limit, c.left);
  c.lefts += static_cast<std::uint64_t>(c.left);
  ++c.right;
}

// The chains a run is cut into.
inline constexpr int kRankChains = 4;

}  // namespace casegen

#endif  // CASEGEN_WINDOW_RANKS_H_
