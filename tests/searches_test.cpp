#include "searches.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "kernels.h"
#include "levels.h"

namespace casegen {
namespace {

// The program's own loop over its own table p[0..n], p[0] = 0, its
// differences wrapping as -fwrapv makes them.
std::uint64_t ProgramCount(const std::vector<std::int64_t>& values,
                           std::int64_t limit) {
  std::vector<std::uint64_t> p(values.size() + 1, 0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    p[i + 1] = p[i] + static_cast<std::uint64_t>(values[i]);
  }
  std::uint64_t count = 0;
  for (std::size_t r = 0; r < values.size(); ++r) {
    std::size_t lo = 0, hi = r + 1;
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      const std::uint64_t gap = p[r + 1] - p[mid];
      const bool above = gap <= static_cast<std::uint64_t>(INT64_MAX) &&
                         static_cast<std::int64_t>(gap) > limit;
      if (above) {
        lo = mid + 1;
      } else {
        hi = mid;
      }
    }
    count += r + 1 - lo;
  }
  return count;
}

class SearchesTest : public testing::TestWithParam<CpuLevel> {};

// Lengths around the vector levels' blocks, bounds that wrap the sums
// often, now and then, and never, and limits at both ends.
TEST_P(SearchesTest, EachLevelCountsAsTheProgramDoes) {
  const auto count_by_searches = KernelsFor(GetParam()).count_by_searches;
  std::mt19937_64 random(23);
  const std::int64_t kMax = INT64_MAX;
  for (std::size_t n :
       {std::size_t{0}, std::size_t{1}, kSearchBlock - 1, kSearchBlock,
        kSearchBlock + 1, 3 * kSearchBlock + 17, std::size_t{5000}}) {
    for (std::int64_t bound :
         {kMax, kMax / 4, std::int64_t{1000000000000000000},
          std::int64_t{1000}}) {
      std::vector<std::int64_t> values(n);
      for (auto& v : values) {
        v = static_cast<std::int64_t>(random() %
                                      static_cast<std::uint64_t>(bound)) +
            1;
      }
      std::vector<std::int64_t> prefix(n);
      std::uint64_t sum = 0;
      for (std::size_t i = 0; i < n; ++i) {
        sum += static_cast<std::uint64_t>(values[i]);
        prefix[i] = static_cast<std::int64_t>(sum);
      }
      for (std::int64_t limit :
           {std::int64_t{0}, std::int64_t{2000}, bound / 2, kMax - 1, kMax}) {
        ASSERT_EQ(count_by_searches(prefix.data(), n, limit),
                  ProgramCount(values, limit))
            << n << " values of bound " << bound << ", limit " << limit;
      }
    }
  }
}

// Differences of exactly 2^63 - 1, 2^63 (read as the least signed word)
// and the limit itself, and its neighbours.
TEST_P(SearchesTest, DifferencesAtTheSignedEdges) {
  const auto count_by_searches = KernelsFor(GetParam()).count_by_searches;
  const std::int64_t kMax = INT64_MAX;
  const std::int64_t kHalf = std::int64_t{1} << 62;
  struct Case {
    std::vector<std::int64_t> values;
    std::int64_t limit;
  };
  const Case cases[] = {
      {{kHalf, kHalf}, 0},
      {{kHalf, kHalf, 1}, 1},
      {{kMax, 1}, 0},
      {{kMax, 1, kMax}, 1},
      {{kMax, kMax, kMax}, kMax},
      {{5, 5, 5}, 10},
      {{5, 5, 5}, 9},
      {{5, 5, 5}, 11},
      {{kHalf, kHalf, kHalf, kHalf}, kMax - 1},
  };
  for (const Case& c : cases) {
    std::vector<std::int64_t> values;
    // Each case repeated past a block, so that the vector levels meet it.
    while (values.size() < 3 * kSearchBlock) {
      values.insert(values.end(), c.values.begin(), c.values.end());
    }
    for (std::size_t n : {c.values.size(), values.size()}) {
      std::vector<std::int64_t> prefix(n);
      std::uint64_t sum = 0;
      for (std::size_t i = 0; i < n; ++i) {
        sum += static_cast<std::uint64_t>(values[i]);
        prefix[i] = static_cast<std::int64_t>(sum);
      }
      const std::vector<std::int64_t> first(values.begin(), values.begin() + n);
      ASSERT_EQ(count_by_searches(prefix.data(), n, c.limit),
                ProgramCount(first, c.limit))
          << n << " values, limit " << c.limit;
    }
  }
}

// Values about a multiple of 2^32 apart, so that the top 32 bits of many
// differences are the limit's, one more, or the least signed word's, and
// the bottom bits decide: each such probe is settled exactly.
TEST_P(SearchesTest, DifferencesThatTheTopBitsCannotDecide) {
  const auto count_by_searches = KernelsFor(GetParam()).count_by_searches;
  const std::int64_t kWord = std::int64_t{1} << 32;
  const std::int64_t kMax = INT64_MAX;
  struct Case {
    std::int64_t value;  // each value is this, give or take `spread`
    std::int64_t spread;
    std::int64_t limit;
  };
  const Case cases[] = {
      {kWord, 3, 5 * kWord + 1},
      {kWord, 3, 5 * kWord - 1},
      {kWord, 3, 5 * kWord},
      {kWord - 2, 2, 3 * kWord - 5},
      {3 * kWord, 1, 0},
      // Pairs about 2^63: the top word at the signed edge.
      {std::int64_t{1} << 62, 2, kMax - 2},
      {std::int64_t{1} << 62, 2, kMax - kWord},
      {(std::int64_t{1} << 62) + kWord / 2, 2, kMax / 2},
      // Pairs a little below 2^63 whose bottom words borrow, so that the
      // top words differ by the least signed word while no difference's
      // top word is near the limit's: only that word leaves them undecided.
      {(std::int64_t{1} << 62) - (1 << 19), (1 << 19) - 1, kMax / 4},
  };
  std::mt19937_64 random(29);
  for (const Case& c : cases) {
    std::vector<std::int64_t> values(4 * kSearchBlock + 5);
    for (auto& v : values) {
      v = c.value - c.spread +
          static_cast<std::int64_t>(
              random() % static_cast<std::uint64_t>(2 * c.spread + 1));
    }
    std::vector<std::int64_t> prefix(values.size());
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
      sum += static_cast<std::uint64_t>(values[i]);
      prefix[i] = static_cast<std::int64_t>(sum);
    }
    ASSERT_EQ(count_by_searches(prefix.data(), values.size(), c.limit),
              ProgramCount(values, c.limit))
        << "values " << c.value << " +- " << c.spread << ", limit " << c.limit;
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, SearchesTest, testing::ValuesIn(LevelsHere()),
                         LevelName);

}  // namespace
}  // namespace casegen
