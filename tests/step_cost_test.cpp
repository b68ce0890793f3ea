// The timed verdicts of the slow mistakes: the rule against the limit,
// the measured costs, and the report's cells and catches under given costs.

#include "step_cost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "case_dir_test.h"
#include "check.h"
#include "report.h"

namespace casegen {
namespace {

TEST(StepCostTest, CaughtOnlyBeyondNoise) {
  struct Row {
    double seconds;
    TimedVerdict verdict;
  } rows[] = {
      {0, TimedVerdict::kPasses},       {1.6, TimedVerdict::kPasses},
      {1.61, TimedVerdict::kUncertain}, {2.0, TimedVerdict::kUncertain},
      {2.5, TimedVerdict::kUncertain},  {2.51, TimedVerdict::kCaught},
      {1e6, TimedVerdict::kCaught},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(TimedVerdictOf(row.seconds, 2.0, 0.25), row.verdict)
        << row.seconds;
  }
}

TEST(StepCostTest, EveryKindOfStepMeasured) {
  for (Mistake mistake : {Mistake::kQuadratic, Mistake::kBrute}) {
    StepCost cost;
    EXPECT_TRUE(MeasureStepCost(mistake, &cost));
    for (double seconds : {cost.fitting, cost.other}) {
      EXPECT_GT(seconds, 0) << MistakeName(mistake);
      // A step is no slower than a microsecond on any machine that runs
      // the report.
      EXPECT_LT(seconds, 1e-6) << MistakeName(mistake);
    }
    EXPECT_TRUE(std::isfinite(cost.spread));
    EXPECT_GE(cost.spread, 0);
  }
}

class Discard : public CheckObserver {};

using TimedReportTest = CaseDirTest;

// Values of 1 under a limit they all fit: n(n+1)/2 stretches, each a step
// of both programs, and brute's n ends. At a nanosecond a step, 63246
// values take 2.00006 seconds (within the noise of 2), 100000 take 5.
TEST_F(TimedReportTest, SecondsAndCatchesUnderGivenCosts) {
  const std::int64_t counts[] = {63246, 100000, 5};
  for (int k = 0; k < 3; ++k) {
    const std::int64_t n = counts[k];
    const std::int64_t raw = n * (n + 1) / 2;
    std::string values;
    for (std::int64_t v = 0; v < n; ++v) values += "1 ";
    Put({{"." + std::to_string(k + 1) + ".in",
          std::to_string(n) + " 1000000000000\n" + values},
         {"." + std::to_string(k + 1) + ".out",
          std::to_string(raw % 1000000007)}});
  }
  StepCosts costs;
  costs.quadratic = {1e-9, 1e-9, 0};
  costs.brute = {1e-9, 1e-9, 0};
  Discard discard;
  CheckSummary summary;
  std::string table;
  std::vector<std::string> warnings;
  ASSERT_TRUE(
      ReportCases(&discard, &summary, &table, &warnings, 1, &costs).ok());
  std::istringstream lines(table);
  std::string line;
  std::vector<std::vector<std::string>> rows;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::vector<std::string> row;
    for (std::string word; words >> word;) row.push_back(word);
    rows.push_back(row);
  }
  ASSERT_GE(rows.size(), 4u);
  EXPECT_EQ(rows[0][9], "quadratic_s");
  EXPECT_EQ(rows[0][11], "brute_s");
  const char* quadratic_s[] = {"2", "5", "1.5e-08"};
  const char* brute_s[] = {"2", "5", "2e-08"};
  const char* catches[] = {"nomod,quadratic?,brute?",
                           "nomod,count32,quadratic,brute", "-"};
  for (int k = 0; k < 3; ++k) {
    const std::vector<std::string>& row = rows[static_cast<std::size_t>(k) + 1];
    ASSERT_EQ(row.size(), 13u) << k;
    EXPECT_EQ(row[9], quadratic_s[k]) << k;
    EXPECT_EQ(row[11], brute_s[k]) << k;
    EXPECT_EQ(row[12], catches[k]) << k;
  }
  // Only the case caught beyond noise counts as catching.
  EXPECT_NE(table.find("\nquadratic      2\n"), std::string::npos) << table;
  EXPECT_NE(table.find("\nbrute          2\n"), std::string::npos) << table;
}

}  // namespace
}  // namespace casegen
