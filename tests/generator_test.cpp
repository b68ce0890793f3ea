/*
 * Runs GenerateCases on small parameter streams inside a test directory and compares the whole
 * directory with files built one value at a time by AddPlainCase. One generator passes through all
 * the plain cases of a run, so they must be added in case order, with the seed the run was given.
 * A Recorder hooked in through the options shows what was reported alongside what was written.
 */
#include "generator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "case_dir_test.h"
#include "draws.h"
#include "params.h"
#include "text_stream.h"
#include "window.h"

namespace casegen {
namespace {

// Records what a run reports.
class Recorder : public RunObserver {
 public:
  // Appending, rather than keeping the last seed, lets a test see that the seed was reported
  // exactly once.
  void SeedTaken(std::uint32_t seed) override { seeds.push_back(seed); }
  void CaseWritten(std::int64_t case_number, const CaseParams& params,
                   const WrittenCase& written) override {
    // Stored as number, count and answer in a plain vector, so that whole runs compare with ==.
    cases.push_back({case_number, params.count, written.answer});
  }
  std::vector<std::uint32_t> seeds;
  std::vector<std::vector<std::int64_t>> cases;
};

// The files of one case the plain way.
void AddPlainCase(CaseDirTest::Files* files, Rng& rng, std::int64_t number,
                  std::int64_t count, std::int64_t limit, std::int64_t bound,
                  std::int64_t* answer) {
  // The first line holds the count and the limit. Each value after it is followed by a space, the
  // last one too, and no line end closes the file; a case without values is the first line alone.
  std::string in = std::to_string(count) + " " + std::to_string(limit) +
                   std::string(kLineEnd);
  std::vector<std::int64_t> values;
  for (std::int64_t j = 0; j < count; ++j) {
    values.push_back(DrawValuePlain(rng, bound));
    in += std::to_string(values.back()) + " ";
  }
  *answer = CountStretches(values.data(), count, limit);
  (*files)["." + std::to_string(number) + ".in"] = in;
  (*files)["." + std::to_string(number) + ".out"] = std::to_string(*answer);
}

class GenerateCasesTest : public CaseDirTest {};

TEST_F(GenerateCasesTest, AGivenSeedWritesItsCasesAndReportsThem) {
  for (std::uint32_t seed : {0u, 1u, 4294967295u}) {
    // Files of the previous seed would otherwise still be in the directory when its full contents
    // are compared.
    Clear();
    // The reader works on the raw pointer, so this owner has to outlive it. The three cases cover
    // a small one, one without values and one with a negative bound.
    auto in = Stream("3\n5 7 100\n0 5 9\n400 1000 -1000000\n");
    ParamReader reader(in.get());
    Recorder recorder;
    RunOptions options;
    options.seed = seed;
    options.observer = &recorder;
    ASSERT_TRUE(GenerateCases(reader, options).ok());

    Files expected;
    Rng rng(seed);
    std::int64_t answers[3];
    // Case 2 has no values and takes no draws, so case 3 goes on from where case 1 left the
    // generator.
    AddPlainCase(&expected, rng, 1, 5, 7, 100, &answers[0]);
    AddPlainCase(&expected, rng, 2, 0, 5, 9, &answers[1]);
    AddPlainCase(&expected, rng, 3, 400, 1000, -1000000, &answers[2]);
    EXPECT_EQ(Contents(), expected) << "seed " << seed;
    EXPECT_EQ(recorder.seeds, std::vector<std::uint32_t>{seed});
    EXPECT_EQ(
        recorder.cases,
        (std::vector<std::vector<std::int64_t>>{
            {1, 5, answers[0]}, {2, 0, answers[1]}, {3, 400, answers[2]}}));
  }
}

TEST_F(GenerateCasesTest, NoCasesTakeTheSeedAndTouchNothing) {
  auto in = Stream("0\n5 7 100\n");
  ParamReader reader(in.get());
  Recorder recorder;
  RunOptions options;
  options.seed = 9;
  options.observer = &recorder;
  ASSERT_TRUE(GenerateCases(reader, options).ok());
  // The seed is reported even though no case follows.
  EXPECT_EQ(recorder.seeds, std::vector<std::uint32_t>{9});
  EXPECT_TRUE(recorder.cases.empty());
  EXPECT_TRUE(Contents().empty());
  // Nothing was read past the case count.
  EXPECT_EQ(std::getc(in.get()), '5');
}

TEST_F(GenerateCasesTest, AMalformedCaseStopsTheRunAfterTheCasesBeforeIt) {
  auto in = Stream("2\n3 4 5\n3 x 5\n");
  ParamReader reader(in.get());
  RunOptions options;
  options.seed = 1;
  const Status status = GenerateCases(reader, options);
  EXPECT_EQ(status.kind(), Status::Kind::kBadParams);
  EXPECT_EQ(status.message(), "case 2: expected the sum limit, got \"x\"");
  Files expected;
  Rng rng(1);
  std::int64_t answer;
  AddPlainCase(&expected, rng, 1, 3, 4, 5, &answer);
  // Case 1 stays complete on disk, and an exact match also rules out any partial file for case 2.
  EXPECT_EQ(Contents(), expected);
}

}  // namespace
}  // namespace casegen
