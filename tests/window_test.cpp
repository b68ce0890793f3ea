#include "window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "kernels.h"
#include "levels.h"

namespace casegen {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Every stretch summed on its own, with a sum that cannot overflow.
std::int64_t CountByBruteForce(const std::vector<std::int64_t>& values,
                               std::int64_t limit) {
  std::int64_t count = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    __int128 sum = 0;
    for (std::size_t j = i; j < values.size(); ++j) {
      sum += values[j];
      if (sum <= limit) ++count;
    }
  }
  return count % kAnswerModulus;
}

std::int64_t Count(const std::vector<std::int64_t>& values,
                   std::int64_t limit) {
  return CountStretches(values.data(), static_cast<std::int64_t>(values.size()),
                        limit);
}

TEST(CountStretchesTest, MatchesBruteForceOnRandomTables) {
  std::mt19937_64 random(42);
  for (int round = 0; round < 3000; ++round) {
    const std::int64_t top = std::int64_t{1} << (random() % 20);
    std::vector<std::int64_t> values(random() % 40);
    for (auto& v : values) v = 1 + static_cast<std::int64_t>(random() % top);
    const std::int64_t limit =
        static_cast<std::int64_t>(random() % (top * 8)) - 2;
    ASSERT_EQ(Count(values, limit), CountByBruteForce(values, limit))
        << "round " << round;
  }
}

TEST(CountStretchesTest, SmallCases) {
  struct Case {
    std::vector<std::int64_t> values;
    std::int64_t limit;
    std::int64_t expected;
  };
  const Case cases[] = {
      {{2, 3, 1, 4, 1}, 5, 9},
      {{1, 2, 3, 4, 5}, 100, 15},  // every stretch
      {{1, 1, 1}, 0, 0},           // a zero limit admits nothing
      {{1, 1, 1}, -1, 0},          // nor does a negative one
      {{1, 1, 1}, std::numeric_limits<std::int64_t>::min(), 0},
      {{1, 9, 1}, 2, 2},  // a value above the limit splits the table
      {{}, 5, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Count(c.values, c.limit), c.expected);
  }
}

TEST(CountStretchesTest, NonPositiveCountIsZero) {
  const std::int64_t values[] = {1};
  EXPECT_EQ(CountStretches(values, 0, 10), 0);
  EXPECT_EQ(CountStretches(values, -5, 10), 0);
}

TEST(CountStretchesTest, AllStretchesAreReducedModulo) {
  // n(n+1)/2 first passes the modulus at 44,721 values.
  EXPECT_EQ(Count(std::vector<std::int64_t>(44720, 1), kMax), 999961560);
  EXPECT_EQ(Count(std::vector<std::int64_t>(44721, 1), kMax), 6274);
  EXPECT_EQ(Count(std::vector<std::int64_t>(1000000, 1), kMax), 496500);
}

// Window sums near the top of the signed range must not wrap.
TEST(CountStretchesTest, ExactWhereTheWindowSumPassesInt64Max) {
  const std::int64_t big = std::int64_t{1} << 60;
  const std::int64_t largest_value = 1152815955785482241;
  const std::vector<std::vector<std::int64_t>> tables = {
      std::vector<std::int64_t>(20, big),
      std::vector<std::int64_t>(20, largest_value),
      {largest_value, 1, largest_value, 3, largest_value, largest_value},
  };
  for (const auto& values : tables) {
    for (std::int64_t limit :
         {kMax, kMax - 1, kMax - largest_value, 7 * big, kMax / 2}) {
      EXPECT_EQ(Count(values, limit), CountByBruteForce(values, limit))
          << "limit " << limit;
    }
  }
}

// The plain finder, as a reference and a third way through Extend.
std::int64_t FindFittingPlain(const std::int64_t* values, std::int64_t from,
                              std::int64_t end, std::uint64_t limit) {
  while (from<end&& static_cast<std::uint64_t>(values[from])> limit) {
    ++from;
  }
  return from;
}

// The plain finder and every level's finder here, the portable one first.
std::vector<StretchWindow::FindFitting> Finders() {
  std::vector<StretchWindow::FindFitting> finders = {FindFittingPlain};
  for (CpuLevel level : LevelsHere()) {
    finders.push_back(KernelsFor(level).find);
  }
  return finders;
}

// Every level's ranked kernels here, the portable ones first.
std::vector<StretchWindow::RankKernels> RankedHere() {
  std::vector<StretchWindow::RankKernels> ranked;
  for (CpuLevel level : LevelsHere()) {
    ranked.push_back(KernelsFor(level).ranks);
  }
  return ranked;
}

TEST(StretchWindowTest, EachFinderCountsRunsAboveTheLimitInPieces) {
  std::mt19937_64 random(7);
  for (StretchWindow::FindFitting find : Finders()) {
    for (int round = 0; round < 2000; ++round) {
      // Mostly values above the limit, in runs of every length.
      const std::int64_t limit = 1 + static_cast<std::int64_t>(random() % 50);
      std::vector<std::int64_t> values(random() % 60);
      for (auto& v : values) {
        v = random() % 4 == 0
                ? 1 + static_cast<std::int64_t>(random() % 20)
                : limit + 1 + static_cast<std::int64_t>(random() % 9);
      }
      StretchWindow window(limit, find);
      const std::int64_t n = static_cast<std::int64_t>(values.size());
      for (std::int64_t begin = 0; begin < n;) {
        const std::int64_t end =
            std::min(n, begin + static_cast<std::int64_t>(random() % 20));
        window.Extend(values.data(), begin, end);
        begin = end;
      }
      ASSERT_EQ(
          static_cast<std::int64_t>(window.stretches() %
                                    static_cast<std::uint64_t>(kAnswerModulus)),
          CountByBruteForce(values, limit))
          << "round " << round;
    }
  }
}

// The chained window against one chain and the brute force: long tables
// (the chains start at 512 values) in pieces of every size, values that
// mostly fit, runs above the limit, walks back cut short by a long window,
// and sums past INT64_MAX.
TEST(StretchWindowTest, ChainsCountAsOneChainDoes) {
  std::mt19937_64 random(13);
  constexpr std::int64_t kLargestValue = 1152815955785482241;
  for (int round = 0; round < 120; ++round) {
    // Shape 4: tiny values, so that window sums meet the limit exactly.
    const int shape = round % 5;
    const std::int64_t top = shape == 3 ? kLargestValue
                             : shape == 4
                                 ? 3
                                 : std::int64_t{1} << (1 + random() % 30);
    std::vector<std::int64_t> values(500 + random() % 3000);
    for (auto& v : values) {
      v = 1 +
          static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(top));
      if (shape == 1 && random() % 50 == 0) v = kMax;  // above any limit
    }
    const std::int64_t n = static_cast<std::int64_t>(values.size());
    // Windows of a few values, of hundreds, and of the whole table.
    const auto times = [top](std::int64_t k) {
      return top > kMax / k ? kMax : top * k;  // no signed overflow
    };
    const std::int64_t limits[] = {
        top / 2, times(8), times(300), times(100000), kMax - kLargestValue,
        kMax};
    for (std::int64_t limit : limits) {
      if (limit < 0) continue;
      // Every level's chains, the portable ones first.
      std::vector<StretchWindow::RunChains> runners;
      for (CpuLevel level : LevelsHere()) {
        runners.push_back(KernelsFor(level).run_chains);
      }
      const std::vector<StretchWindow::RankKernels> ranked = RankedHere();
      StretchWindow single(limit, FindFittingPortable,
                           StretchWindow::Mode::kSingle);
      std::vector<StretchWindow> chains;
      for (StretchWindow::RunChains run : runners) {
        chains.emplace_back(limit, FindFittingPortable,
                            StretchWindow::Mode::kChains, run);
      }
      // The ranked mode, told the largest value there is (or more): where
      // that is too large for it, it counts as the chains do.
      for (const StretchWindow::RankKernels& ranks : ranked) {
        chains.emplace_back(limit, FindFittingPortable,
                            StretchWindow::Mode::kRanks, RunChainsPortable,
                            ranks, shape == 1 ? kMax : top);
      }
      for (std::int64_t begin = 0; begin < n;) {
        const std::int64_t end =
            std::min(n, begin + 1 + static_cast<std::int64_t>(random() % 2000));
        single.Extend(values.data(), begin, end);
        for (std::size_t r = 0; r < chains.size(); ++r) {
          chains[r].Extend(values.data(), begin, end);
          ASSERT_EQ(chains[r].stretches(), single.stretches())
              << "round " << round << " limit " << limit << " to " << end
              << " runner " << r;
        }
        begin = end;
      }
      if (round % 10 == 0) {
        ASSERT_EQ(static_cast<std::int64_t>(
                      single.stretches() %
                      static_cast<std::uint64_t>(kAnswerModulus)),
                  CountByBruteForce(values, limit))
            << "round " << round << " limit " << limit;
      }
    }
  }
}

// The ranked mode against one chain where its prefix sums run out of
// room: windows shorter than the sums held (which move up), longer ones
// (which the chains take, and give back once the window is short again),
// and the largest values and limits it takes, whose sums come nearest
// 2^62.
TEST(StretchWindowTest, RanksCountAsOneChainDoesAtEveryWindowLength) {
  std::mt19937_64 random(17);
  constexpr std::int64_t kRoom = StretchWindow::kRankRoom;
  constexpr std::int64_t kLargest = StretchWindow::kRankLargest;
  constexpr std::int64_t kCeiling = (std::int64_t{1} << 62) - 1;
  struct Table {
    std::int64_t top;    // values from 1 (or top alone where fixed)
    bool fixed;          // every value is top
    std::int64_t limit;  // a negative one: sized to the wave below
  };
  const Table tables[] = {
      {3, false, 2 * kRoom / 3},  // windows of about 0.3 of the room
      {3, false, 2 * kRoom},      // a window longer than the room
      {3, false, -1},             // the limit fits, then it does not
      {kLargest, true, kCeiling},
      {kLargest, true, kLargest * (kRoom - 1)},
      {kLargest, false, kCeiling},
  };
  const std::vector<StretchWindow::RankKernels> ranked = RankedHere();
  for (const Table& t : tables) {
    std::vector<std::int64_t> values(5 * kRoom);
    std::int64_t limit = t.limit;
    for (std::size_t i = 0; i < values.size(); ++i) {
      values[i] = t.fixed
                      ? t.top
                      : 1 + static_cast<std::int64_t>(
                                random() % static_cast<std::uint64_t>(t.top));
      // Where the limit is a wave: runs of ones, whose windows outgrow
      // the room, between runs of large values that cut them short.
      if (limit < 0 && (i / kRoom) % 2 == 1) values[i] = 1;
    }
    if (limit < 0) limit = 3 * kRoom / 2;
    const std::int64_t n = static_cast<std::int64_t>(values.size());
    StretchWindow single(limit, FindFittingPortable,
                         StretchWindow::Mode::kSingle);
    std::vector<StretchWindow> windows;
    for (const StretchWindow::RankKernels& ranks : ranked) {
      windows.emplace_back(limit, FindFittingPortable,
                           StretchWindow::Mode::kRanks, RunChainsPortable,
                           ranks, t.top);
    }
    for (std::int64_t begin = 0; begin < n;) {
      const std::int64_t end =
          std::min(n, begin + 1 + static_cast<std::int64_t>(random() % 9000));
      single.Extend(values.data(), begin, end);
      for (std::size_t r = 0; r < windows.size(); ++r) {
        windows[r].Extend(values.data(), begin, end);
        ASSERT_EQ(windows[r].stretches(), single.stretches())
            << "top " << t.top << " limit " << limit << " to " << end
            << " level " << r;
      }
      begin = end;
    }
  }
}

TEST(FindFittingTest, EveryLevelMatchesTheLoopAtEveryStartAndEnd) {
  std::mt19937_64 random(9);
  std::vector<std::int64_t> values(40);
  for (int round = 0; round < 50; ++round) {
    for (auto& v : values) {
      v = random() % 8 == 0 ? 5 : std::numeric_limits<std::int64_t>::max();
    }
    for (std::int64_t from = 0; from <= 20; ++from) {
      for (std::int64_t end = from; end <= from + 20; ++end) {
        for (std::uint64_t limit :
             {std::uint64_t{4}, std::uint64_t{5}, std::uint64_t{kMax}}) {
          for (StretchWindow::FindFitting find : Finders()) {
            ASSERT_EQ(find(values.data(), from, end, limit),
                      FindFittingPlain(values.data(), from, end, limit))
                << from << " to " << end << ", limit " << limit;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace casegen
