// The classic mistakes' simulations: for each, a small case that catches
// it and one that does not. (The setter's suite runs the manual's real
// programs against them.)

#include "report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "case_dir_test.h"
#include "case_values.h"

namespace casegen {
namespace {

ParsedInput Case(std::vector<std::int64_t> values, std::int64_t limit) {
  ParsedInput input;
  input.count = static_cast<std::int64_t>(values.size());
  input.limit = limit;
  input.values = std::move(values);
  return input;
}

bool Caught(Mistake mistake, const ParsedInput& input) {
  return FactsOf(1, input).caught[static_cast<int>(mistake)];
}

TEST(ReportTest, EachMistakeCaughtAndNot) {
  constexpr std::int64_t kMax = INT64_MAX;
  constexpr std::int64_t k62 = std::int64_t{1} << 62;
  constexpr std::int64_t k30 = std::int64_t{1} << 30;
  struct Row {
    Mistake mistake;
    ParsedInput catching, passing;
  };
  const Row rows[] = {
      // 44,721 values, all fitting, pass the modulus.
      {Mistake::kNoMod, Case(std::vector<std::int64_t>(44721, 1), kMax),
       Case(std::vector<std::int64_t>(44720, 1), kMax)},
      // 65,536 values, all fitting, pass 2^31 - 1.
      {Mistake::kCount32, Case(std::vector<std::int64_t>(65536, 1), kMax),
       Case(std::vector<std::int64_t>(65535, 1), kMax)},
      // 2^32 wraps to 0, which fits.
      {Mistake::kSum32, Case({std::int64_t{1} << 32}, 1),
       Case({std::int64_t{1} << 31, 1}, 10000000000)},
      {Mistake::kValue32, Case({(std::int64_t{1} << 32) + 1}, 1),
       Case({(std::int64_t{1} << 32) + 1}, kMax)},
      {Mistake::kStrict, Case({2, 3}, 5), Case({2, 3}, 6)},
      // 2^62 + 2^62 wraps to -2^63, which fits.
      {Mistake::kSum64, Case({k62, k62}, k62), Case({k62, 1}, kMax)},
      {Mistake::kPrefix64, Case({k62, k62, k62, k62}, kMax),
       Case({k62, 1, 1}, k62 + 2)},
      {Mistake::kUnsignedLimit, Case({1, 2}, -1), Case({1, 2}, 0)},
      {Mistake::kUnguarded, Case({1}, -1), Case({1}, 0)},
      // 63,246 values: 2,000,059,881 steps; 63,245: 1,999,996,635.
      {Mistake::kQuadratic, Case(std::vector<std::int64_t>(63246, 5), 0),
       Case(std::vector<std::int64_t>(63245, 5), 0)},
      // Under a negative limit the program returns at once.
      {Mistake::kQuadratic, Case(std::vector<std::int64_t>(63246, 5), 0),
       Case(std::vector<std::int64_t>(63246, 5), -1)},
      {Mistake::kBrute, Case(std::vector<std::int64_t>(63246, 1), kMax),
       Case(std::vector<std::int64_t>(63246, 5), 0)},
      // The count and one step a left end: 63,245 values that all fit take
      // 1,999,996,635 + 63,245 steps, 63,244 take 1,999,933,390 + 63,244.
      {Mistake::kBrute, Case(std::vector<std::int64_t>(63245, 1), kMax),
       Case(std::vector<std::int64_t>(63244, 1), kMax)},
      // Where a word first can wrap: the limit plus the largest value at
      // 2^31 (2^30 + 2^30 wraps to -2^31, which fits), the largest value
      // at 2^31, the limit plus the largest value at 2^63, the total at
      // 2^63; each passing just inside.
      {Mistake::kSum32, Case({k30, k30}, k30), Case({k30, k30}, k30 - 1)},
      // From a limit of 2^31 - 1 no 32-bit sum is above it: every stretch
      // counts; just below, a sum of 2^31 - 1 still is.
      {Mistake::kSum32, Case({2 * k30}, INT32_MAX),
       Case({2 * k30 - 1}, INT32_MAX - 1)},
      {Mistake::kValue32, Case({2 * k30, 1}, 1), Case({2 * k30 - 1, 1}, 1)},
      {Mistake::kSum64, Case({k62, k62}, k62), Case({k62, k62}, k62 - 1)},
      {Mistake::kPrefix64, Case({k62, k62}, k62), Case({k62, k62 - 1}, k62)},
  };
  for (const Row& row : rows) {
    EXPECT_TRUE(Caught(row.mistake, row.catching)) << MistakeName(row.mistake);
    EXPECT_FALSE(Caught(row.mistake, row.passing)) << MistakeName(row.mistake);
  }
}

// The steps of the time-limit mistakes, as their printed programs take
// them: quadratic's inner loop runs and brute's tests of its inner loop's
// condition, both after the guard on the limit.
TEST(ReportTest, StepsAsThePrintedProgramsTakeThem) {
  std::mt19937_64 random(11);
  for (int round = 0; round < 300; ++round) {
    const std::vector<std::int64_t> values =
        Uniform(random, random() % 40, 1 + random() % 20);
    const std::int64_t limit = static_cast<std::int64_t>(random() % 80) - 10;
    std::uint64_t quadratic = 0, brute = 0;
    const std::size_t n = limit < 0 ? 0 : values.size();
    for (std::size_t l = 0; l < n; ++l) {
      for (std::size_t r = l; r < n; ++r) ++quadratic;
      std::uint64_t s = 0;
      for (std::size_t r = l;
           ++brute, r < n && (s += static_cast<std::uint64_t>(values[r])) <=
                                 static_cast<std::uint64_t>(limit);
           ++r) {
      }
    }
    const CaseFacts facts = FactsOf(1, Case(values, limit));
    EXPECT_EQ(StepsOf(Mistake::kQuadratic, facts), quadratic) << round;
    EXPECT_EQ(StepsOf(Mistake::kBrute, facts), brute) << round;
  }
}

TEST(ReportTest, FactsOfACase) {
  const CaseFacts facts =
      FactsOf(3, Case({INT64_MAX, INT64_MAX, 2, 3, 1, 4, 1}, 5));
  EXPECT_EQ(facts.smallest, 1);
  EXPECT_EQ(facts.largest, INT64_MAX);
  // Exact past 64 bits: 2 * (2^63 - 1) + 11.
  EXPECT_EQ(facts.total, (static_cast<unsigned __int128>(1) << 64) + 9);
  EXPECT_EQ(facts.raw, 9u);
  EXPECT_EQ(facts.answer, 9);
}

// The smallest, the largest and the exact total of short cases, the
// extremes at every place (the last of an odd count among them), against
// the plain loop.
TEST(ReportTest, SmallestLargestAndTotalAtEachPlace) {
  std::mt19937_64 random(31);
  for (std::size_t n = 1; n <= 9; ++n) {
    for (std::size_t at = 0; at < n; ++at) {
      std::vector<std::int64_t> values(n);
      for (auto& v : values) {
        v = static_cast<std::int64_t>(random() >> 2) + 2;
      }
      values[at] = 1;
      values[(at + 1) % n] = n == 1 ? 1 : INT64_MAX;
      std::int64_t smallest = INT64_MAX, largest = 0;
      unsigned __int128 total = 0;
      for (std::int64_t v : values) {
        smallest = std::min(smallest, v);
        largest = std::max(largest, v);
        total += static_cast<unsigned __int128>(v);
      }
      const CaseFacts facts = FactsOf(1, Case(values, 5));
      EXPECT_EQ(facts.smallest, smallest) << n << " values, 1 at " << at;
      EXPECT_EQ(facts.largest, largest) << n << " values, 1 at " << at;
      EXPECT_TRUE(facts.total == total) << n << " values, 1 at " << at;
    }
  }
}

// The report's own call uses the values as a table and hands them back
// as they were, past a wrapping total too.
TEST(ReportTest, FactsLeaveTheValuesAsTheyWere) {
  ParsedInput input = Case({INT64_MAX, 3, INT64_MAX, INT64_MAX, 1, 7}, 10);
  const ParsedInput before = input;
  const CaseFacts expected = FactsOf(1, before);
  const CaseFacts facts = FactsOf(1, input, expected.raw);
  EXPECT_EQ(input.values, before.values);
  for (int m = 0; m < kMistakes; ++m) {
    EXPECT_EQ(facts.caught[m], expected.caught[m]) << m;
  }
}

std::int64_t Total(const std::vector<std::int64_t>& values) {
  std::int64_t total = 0;
  for (std::int64_t value : values) total += value;
  return total;
}

using FactsOfFileTest = CaseDirTest;

// Tallied as it is read in a room of 64 values, a case has the facts of
// its whole table, and below the limit the slow code's count; it is read
// into a table only where some mistake's program needs the values, or
// where the window outgrows the room and not every stretch fits.
TEST_F(FactsOfFileTest, TalliedAsTheWholeTable) {
  std::mt19937_64 random(7);
  constexpr std::int64_t k62 = std::int64_t{1} << 62;
  const std::vector<std::int64_t> small = Uniform(random, 2000, 1000);
  const std::vector<std::int64_t> few = Uniform(random, 3000, 10);
  // 2, 4, ...: no stretch sums to an odd limit.
  std::vector<std::int64_t> even = Uniform(random, 2000, 50);
  for (std::int64_t& value : even) value *= 2;
  std::vector<std::int64_t> then_wide = Uniform(random, 500, 1000);
  then_wide.push_back((std::int64_t{1} << 32) + 1);
  then_wide.insert(then_wide.end(), small.begin(), small.begin() + 300);
  std::vector<std::int64_t> wraps_at_last = Uniform(random, 500, 1000);
  wraps_at_last.push_back(INT32_MAX - 50);
  struct Row {
    const char* what;
    std::vector<std::int64_t> values;
    std::int64_t limit;
    bool tallied;
  };
  const Row rows[] = {
      {"short windows", small, 3000, true},
      {"short windows, no stretch at an odd limit", even, 999, true},
      {"short windows over several read blocks", Uniform(random, 90000, 1000),
       2500, true},
      {"every stretch fits", few, Total(few) + 1, true},
      {"every stretch fits, the whole case at the limit", few, Total(few),
       true},
      {"every stretch fits until the last value", few, Total(few) - 1, false},
      {"long windows", few, 400, false},
      {"fewer values than the room, all at the limit",
       {3, 1, 4, 1, 5},
       14,
       true},
      {"a limit of 0", small, 0, true},
      {"a limit of 1", {1, 1, 2, 1}, 1, true},
      {"a negative limit", small, -1, false},
      {"a 32-bit sum that can wrap, at the last value", wraps_at_last, 100,
       false},
      {"a limit no 32-bit sum passes", Uniform(random, 500, INT32_MAX),
       INT32_MAX, true},
      {"a value past 32 bits after many", then_wide, 5000, false},
      {"a total past 2^63", {k62, k62, k62}, k62, false},
      {"one value", {INT32_MAX}, INT32_MAX, true},
      {"no values", {}, 5, true},
  };
  for (const Row& row : rows) {
    std::ofstream(".1.in", std::ios::binary)
        << InputText(row.values, row.limit);
    ParsedInput input;
    input.count = static_cast<std::int64_t>(row.values.size());
    input.limit = row.limit;
    input.values = row.values;
    const CaseFacts whole = FactsOf(4, input);
    CaseFacts facts;
    bool tallied = false;
    const Status read = FactsOfFile(4, ".1.in", 64, &facts, &tallied);
    ASSERT_TRUE(read.ok()) << row.what << ": " << read.message();
    EXPECT_EQ(tallied, row.tallied) << row.what;
    EXPECT_EQ(facts.number, 4) << row.what;
    EXPECT_EQ(facts.count, whole.count) << row.what;
    EXPECT_EQ(facts.limit, row.limit) << row.what;
    EXPECT_EQ(facts.smallest, whole.smallest) << row.what;
    EXPECT_EQ(facts.largest, whole.largest) << row.what;
    EXPECT_TRUE(facts.total == whole.total) << row.what;
    EXPECT_EQ(facts.raw, SlowCount(row.values, row.limit)) << row.what;
    EXPECT_EQ(facts.answer, whole.answer) << row.what;
    const std::uint64_t below =
        row.limit >= 1 ? SlowCount(row.values, row.limit - 1) : 0;
    EXPECT_EQ(facts.below, below) << row.what;
    EXPECT_EQ(whole.below, below) << row.what;
    for (int m = 0; m < kMistakes; ++m) {
      EXPECT_EQ(facts.caught[m], whole.caught[m])
          << row.what << ": " << MistakeName(static_cast<Mistake>(m));
    }
  }
  // Header-only files: no values, as the header says.
  for (const char* header_only : {"0 5\n", "-7 5\n", "-7 -5\n"}) {
    std::ofstream(".1.in", std::ios::binary) << header_only;
    CaseFacts facts;
    bool tallied = false;
    ASSERT_TRUE(FactsOfFile(1, ".1.in", 64, &facts, &tallied).ok());
    EXPECT_EQ(facts.count, 0) << header_only;
    EXPECT_EQ(facts.raw, 0u) << header_only;
    EXPECT_EQ(facts.smallest, 0) << header_only;
  }
}

}  // namespace
}  // namespace casegen
