// The classic mistakes' simulations: for each, a small case that catches
// it and one that does not. (The setter's suite runs the manual's real
// programs against them.)

#include "report.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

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
      // 63,246 values: 2,000,006,481 steps; 63,245: 1,999,943,235.
      {Mistake::kQuadratic, Case(std::vector<std::int64_t>(63246, 5), 0),
       Case(std::vector<std::int64_t>(63245, 5), 0)},
      {Mistake::kBrute, Case(std::vector<std::int64_t>(63246, 1), kMax),
       Case(std::vector<std::int64_t>(63246, 5), 0)},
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

}  // namespace
}  // namespace casegen
