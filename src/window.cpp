#include "window.h"

#include <algorithm>
#include <cassert>

#include "window_chains.h"
#include "window_ranks.h"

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

std::int64_t FindFittingPortable(const std::int64_t* values, std::int64_t from,
                                 std::int64_t end, std::uint64_t limit) {
  while (from<end&& static_cast<std::uint64_t>(values[from])> limit) {
    ++from;
  }
  return from;
}

void RunChainsPortable(const std::int64_t* values, std::uint64_t limit,
                       std::int64_t end, std::int64_t length,
                       WindowChain* chains) {
  (void)end;
  for (std::int64_t i = 0; i < length; ++i) {
    for (int k = 0; k < kWindowChains; ++k) StepChain(values, limit, chains[k]);
  }
}

void RunRanksPortable(const std::int64_t* sums, std::int64_t limit,
                      std::int64_t length, RankChain* chains) {
  static_assert(kRankChains == 4, "one local per chain");
  // Each chain's left end in a local of its own, so that none waits on a
  // store of another's.
  const std::int64_t* const ends0 = sums + chains[0].right + 1;
  const std::int64_t* const ends1 = sums + chains[1].right + 1;
  const std::int64_t* const ends2 = sums + chains[2].right + 1;
  const std::int64_t* const ends3 = sums + chains[3].right + 1;
  std::int64_t left0 = chains[0].left, left1 = chains[1].left;
  std::int64_t left2 = chains[2].left, left3 = chains[3].left;
  std::uint64_t lefts = 0;
  for (std::int64_t i = 0; i < length; ++i) {
    left0 = NextLeft(sums, ends0[i] - limit, left0);
    left1 = NextLeft(sums, ends1[i] - limit, left1);
    left2 = NextLeft(sums, ends2[i] - limit, left2);
    left3 = NextLeft(sums, ends3[i] - limit, left3);
    lefts += static_cast<std::uint64_t>(left0 + left1) +
             static_cast<std::uint64_t>(left2 + left3);
  }
  const std::int64_t lasts[] = {left0, left1, left2, left3};
  for (int k = 0; k < kRankChains; ++k) {
    chains[k].right += length;
    chains[k].left = lasts[k];
  }
  chains[0].lefts += lefts;
}

std::int64_t SumValuesPortable(const std::int64_t* values, std::int64_t count,
                               std::int64_t sum, std::int64_t* sums) {
  // Four values a step, of which only one add waits on the last step's.
  std::int64_t i = 0;
  for (; i + 4 <= count; i += 4) {
    const std::int64_t a = values[i], b = values[i + 1];
    const std::int64_t c = values[i + 2], d = values[i + 3];
    const std::int64_t ab = a + b;
    sums[i] = sum + a;
    sums[i + 1] = sum + ab;
    sums[i + 2] = sum + ab + c;
    sum += ab + (c + d);
    sums[i + 3] = sum;
  }
  for (; i < count; ++i) {
    sum += values[i];
    sums[i] = sum;
  }
  return sum;
}

void StretchWindow::Extend(const std::int64_t* values, std::int64_t begin,
                           std::int64_t end) {
  assert(begin >= left_ && begin <= end);
  // A short run starts no prefix sums: a case of a few values is not
  // worth them.
  if (ranked_ && (summed_ == begin || end - begin >= kLeastChainedRun)) {
    begin = ExtendRanks(values, begin, end);
    if (begin == end) return;
  }
  if (mode_ != Mode::kSingle && end - begin >= kLeastChainedRun &&
      ExtendChains(values, begin, end)) {
    return;
  }
  ExtendSingle(values, begin, end);
}

void StretchWindow::Shift(std::int64_t by) {
  assert(by >= 0 && by <= left_);
  left_ -= by;
  // The sums held start at base_, at or before the window: they stay as
  // they are, numbered from below 0 where need be (only sums are read
  // there, never values).
  base_ -= by;
  // Sums that end before the window are never continued: none held.
  summed_ = summed_ >= left_ + by ? summed_ - by : -1;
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
  run_chains_(values, limit, end, length, chains);
  WindowChain& last = chains[kChains - 1];
  while (last.right < end) StepChain(values, limit, last);
  std::uint64_t stretches = stretches_;
  for (const WindowChain& c : chains) stretches += c.stretches;
  stretches_ = stretches;
  left_ = last.left;
  sum_ = last.sum;
  return true;
}

std::int64_t StretchWindow::SumValues(const std::int64_t* values,
                                      std::int64_t count, std::int64_t sum,
                                      std::int64_t* sums) const {
  return ranks_.sum_values(values, count, sum, sums);
}

std::int64_t StretchWindow::ExtendRanks(const std::int64_t* values,
                                        std::int64_t begin, std::int64_t end) {
  // Pieces shorter than this are not worth rebuilding the sums for.
  constexpr std::int64_t kLeastPiece = 1024;
  if (sums_.empty()) sums_.resize(kRankRoom + 1 + kRankPad);
  std::int64_t* const sums = sums_.data();
  while (begin < end) {
    // The sums start at the window's first value, and are rebuilt from
    // there where they do not reach `begin` or lack room for a piece.
    if (summed_ != begin || begin - base_ + kLeastPiece > kRankRoom) {
      if (begin - left_ + kLeastPiece > kRankRoom) return begin;
      if (summed_ == begin) {
        assert(left_ >= base_);
        const std::int64_t shift = left_ - base_;
        const std::int64_t gone = sums[shift];
        for (std::int64_t i = 0; i <= begin - left_; ++i) {
          sums[i] = sums[i + shift] - gone;
        }
      } else {
        sums[0] = 0;
        SumValues(values + left_, begin - left_, 0, sums + 1);
      }
      base_ = left_;
      summed_ = begin;
    }
    const std::int64_t piece_end = std::min(end, base_ + kRankRoom);
#ifndef NDEBUG
    for (std::int64_t x = begin; x < piece_end; ++x) {
      assert(values[x] >= 1 && values[x] <= largest_);
    }
#endif
    SumValues(values + begin, piece_end - begin, sums[begin - base_],
              sums + (begin - base_) + 1);
    std::fill(sums + (piece_end - base_) + 1,
              sums + (piece_end - base_) + 1 + kRankPad, kRankSumCeiling);
    CountRanked(begin - base_, piece_end - base_);
    summed_ = piece_end;
    begin = piece_end;
  }
  return end;
}

void StretchWindow::CountRanked(std::int64_t b, std::int64_t e) {
  const std::int64_t* const sums = sums_.data();
  const std::int64_t limit = static_cast<std::int64_t>(limit_);
  const std::int64_t n = e - b;
  std::int64_t left = left_ - base_;
  std::uint64_t lefts = 0;
  const std::int64_t length = n >= kLeastChainedRun ? n / kRankChains : 0;
  if (length > 0) {
    // Each chain starts from its window, found by a search of the sums.
    RankChain chains[kRankChains];
    chains[0] = RankChain{b, left, 0};
    for (int k = 1; k < kRankChains; ++k) {
      const std::int64_t right = b + k * length;
      const std::int64_t first =
          std::lower_bound(sums + left, sums + right, sums[right] - limit) -
          sums;
      chains[k] = RankChain{right, first, 0};
    }
    ranks_.run(sums, limit, length, chains);
    RankChain& last = chains[kRankChains - 1];
    while (last.right < e) StepRank(sums, limit, last);
    for (const RankChain& c : chains) lefts += c.lefts;
    left = last.left;
  } else {
    RankChain c{b, left, 0};
    while (c.right < e) StepRank(sums, limit, c);
    lefts = c.lefts;
    left = c.left;
  }
  // Right ends b .. e - 1 add r + 1 - L(r) each.
  const std::uint64_t ends =
      static_cast<std::uint64_t>(b + 1 + e) * static_cast<std::uint64_t>(n) / 2;
  stretches_ += ends - lefts;
  left_ = base_ + left;
  sum_ = static_cast<std::uint64_t>(sums[e] - sums[left]);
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
      // over by the finder.
      ++right;
      if (right < end) {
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
