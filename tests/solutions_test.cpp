#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mistakes.h"
#include "package.h"
#include "platform.h"
#include "report.h"

namespace casegen {
namespace {

// What PlacedSolutions places of one mistake caught on one case with
// `steps`, under a limit of `ms`: "" where it is left out.
std::string PlacedAs(Mistake mistake, std::uint64_t steps, std::int64_t ms,
                     bool caught = true) {
  std::vector<std::vector<bool>> caught_on(kMistakes, {false});
  std::vector<std::vector<std::uint64_t>> steps_on(kMistakes, {0});
  caught_on[static_cast<std::size_t>(mistake)][0] = caught;
  steps_on[static_cast<std::size_t>(mistake)][0] = steps;
  std::vector<std::string> left;
  const std::vector<PlacedSolution> placed =
      PlacedSolutions(caught_on, steps_on, ms, &left);
  EXPECT_EQ(placed.size() + left.size(), 1u + kMistakes);
  EXPECT_EQ(placed[0].stem, "main");
  if (placed.size() == 1) return "";
  EXPECT_EQ(placed[1].stem, MistakeName(mistake));
  switch (placed[1].kind) {
    case PlacedSolution::Kind::kWrongAnswer:
      return "wrong answer";
    case PlacedSolution::Kind::kRejected:
      return "rejected";
    case PlacedSolution::Kind::kTimeLimit:
      return "time limit";
    case PlacedSolution::Kind::kAccepted:
      break;
  }
  return "accepted";
}

TEST(PlacedSolutionsTest, ATimeOutOnlyWellPastTheLimit) {
  // The report's catch (past kTooManySteps) is not enough: the steps must
  // pass kStepsBeyondDoubt for each second of the limit.
  const struct {
    Mistake mistake;
    std::uint64_t steps;
    std::int64_t ms;
    bool caught;
    const char* placed;
  } kCases[] = {
      {Mistake::kQuadratic, kTooManySteps + 1, 1000, true, ""},
      {Mistake::kQuadratic, kStepsBeyondDoubt, 1000, true, ""},
      {Mistake::kQuadratic, kStepsBeyondDoubt + 1, 1000, true, "time limit"},
      {Mistake::kBrute, kStepsBeyondDoubt + 1, 2000, true, ""},
      {Mistake::kBrute, 2 * kStepsBeyondDoubt + 1, 2000, true, "time limit"},
      {Mistake::kBrute, 2 * kStepsBeyondDoubt + 1, 2000, false, ""},
      {Mistake::kNoMod, 0, 1000, true, "wrong answer"},
      {Mistake::kNoMod, 0, 1000, false, ""},
      {Mistake::kUnguarded, 0, 1000, true, "rejected"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(MistakeName(c.mistake)) + " " +
                 std::to_string(c.steps) + " " + std::to_string(c.ms));
    EXPECT_EQ(PlacedAs(c.mistake, c.steps, c.ms, c.caught), c.placed);
  }
}

TEST(PackageOptionsTest, LimitsAndNames) {
  std::int64_t ms = 0;
  EXPECT_TRUE(ParseTimeLimit("2.5", &ms));
  EXPECT_EQ(ms, 2500);
  EXPECT_TRUE(ParseTimeLimit("0.001", &ms));
  EXPECT_EQ(ms, 1);
  EXPECT_TRUE(ParseTimeLimit("3600", &ms));
  EXPECT_EQ(ms, 3600000);
  for (const char* bad :
       {"", "0", "0.0001", "3600.001", "1.", ".5", "-1", "1e3", "1,5", " 1"}) {
    EXPECT_FALSE(ParseTimeLimit(bad, &ms)) << bad;
  }
  std::int64_t mib = 0;
  EXPECT_TRUE(ParseMemoryLimit("16", &mib));
  EXPECT_TRUE(ParseMemoryLimit("65536", &mib));
  for (const char* bad : {"", "15", "65537", "1.5", "-256", "0x100"}) {
    EXPECT_FALSE(ParseMemoryLimit(bad, &mib)) << bad;
  }
  EXPECT_TRUE(IsPackageName("a1"));
  for (const char* bad : {"", "A", "a-b", "a_b", "a b", "\xc3\xa9"}) {
    EXPECT_FALSE(IsPackageName(bad)) << bad;
  }
  EXPECT_FALSE(IsPackageName(std::string(65, 'a')));
}

TEST(UuidTest, VersionAndVariantFromTheDigest) {
  // SHA-256 of "abc" (FIPS 180-2's example), as the system library makes it.
  if (!platform::Sha256::Available()) GTEST_SKIP() << "no SHA-256 library";
  platform::Sha256 hash;
  hash.Add("abc", 3);
  unsigned char digest[platform::Sha256::kDigestSize];
  hash.Finish(digest);
  EXPECT_EQ(UuidOf(digest), "ba7816bf-8f01-8fea-8141-40de5dae2223");
}

}  // namespace
}  // namespace casegen
