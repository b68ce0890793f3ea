// --answer's reading of hand-made cases: every layout of white space, each
// slip named with its line, and answers that match the obvious count.

#include "answer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "params.h"

namespace casegen {
namespace {

HandMadeAnswer AnswerOf(const std::string& text) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  HandMadeAnswer answer = AnswerHandMadeCase(file);
  std::fclose(file);
  return answer;
}

// Every stretch tried, the sum in 128 bits.
std::int64_t QuadraticCount(const std::vector<std::int64_t>& values,
                            std::int64_t limit) {
  std::int64_t count = 0;
  for (std::size_t left = 0; left < values.size(); ++left) {
    __int128 sum = 0;
    for (std::size_t right = left; right < values.size(); ++right) {
      sum += values[right];
      if (sum <= limit) count = (count + 1) % 1000000007;
    }
  }
  return count;
}

TEST(AnswerTest, AnyLayoutOfWhiteSpace) {
  const char* layouts[] = {
      "5 5\n2 3 1 4 1\n",    "5 5\n2 3 1 4 1 ",         "5 5\r\n2 3 1 4 1\r\n",
      "5\t5\n2\t3\t1 4 1",   "\n\n  5 5 2 3 1 4 1  \n", "+5 +5\n2 3 1 4 +1\n",
      "005 5\n2 3 1 4 01\n",
  };
  for (const char* text : layouts) {
    const HandMadeAnswer answer = AnswerOf(text);
    EXPECT_EQ(answer.kind, HandMadeAnswer::Kind::kAnswer) << text;
    EXPECT_EQ(answer.answer, 9) << text;
  }
}

TEST(AnswerTest, CasesWithoutStretches) {
  for (const char* text : {"0 5\n", "-3 4\n", "3 -1\n1 2 3\n", "2 0 1 1"}) {
    const HandMadeAnswer answer = AnswerOf(text);
    EXPECT_EQ(answer.kind, HandMadeAnswer::Kind::kAnswer) << text;
    EXPECT_EQ(answer.answer, 0) << text;
  }
}

TEST(AnswerTest, EachSlipNamedWithItsLine) {
  struct Slip {
    const char* text;
    std::int64_t line;
    const char* reason;
  };
  const Slip slips[] = {
      {"", 1, "expected the value count, got end of input"},
      {"5\n", 1, "expected the sum limit, got end of input"},
      {"3 5\n1 2\n", 2, "expected value 3 of 3, got end of input"},
      {"3 5\n1 2\n\n\n\n", 2, "expected value 3 of 3, got end of input"},
      {"3 5\n1 2 \n \t\n\r\n", 2, "expected value 3 of 3, got end of input"},
      {"\n\n\n", 1, "expected the value count, got end of input"},
      {"3 5\n1 x 2\n", 2,
       "value 2 of 3 \"x\" is not a whole number from 1 to 2^63 - 1"},
      {"3 5\n1\n0 2\n", 3,
       "value 2 of 3 \"0\" is not a whole number from 1 to 2^63 - 1"},
      {"2 5\n1 9223372036854775808\n", 2,
       "value 2 of 2 \"9223372036854775808\" is not a whole number from 1 "
       "to 2^63 - 1"},
      {"x 5\n", 1,
       "the value count \"x\" is not a whole number in the signed 64-bit "
       "range"},
      {"1000011 5\n", 1,
       "the value count 1000011 is above the most a case may hold, 1000010"},
      {"2 5\n1 2\n\n3\n", 4, "text after the last value: \"3\""},
  };
  for (const Slip& slip : slips) {
    const HandMadeAnswer answer = AnswerOf(slip.text);
    EXPECT_EQ(answer.kind, HandMadeAnswer::Kind::kMalformed) << slip.text;
    EXPECT_EQ(answer.line, slip.line) << slip.text;
    EXPECT_EQ(answer.reason, slip.reason) << slip.text;
  }
}

// A word is read no further than the parameter stream reads one, so that
// an endless word (a device of NULs, a huge file of digits) ends the
// reading at once, at any place of the case.
TEST(AnswerTest, ReadsNoFurtherThanTheLongestWord) {
  const std::string tail = std::string(1 << 20, '0') + "1\n";
  const std::string texts[] = {std::string(1 << 20, '\0'), tail, "1 5\n" + tail,
                               "1 5\n1 " + tail};
  for (const std::string& text : texts) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::rewind(file);
    const HandMadeAnswer answer = AnswerHandMadeCase(file);
    const long read = std::ftell(file);
    std::fclose(file);
    EXPECT_EQ(answer.kind, HandMadeAnswer::Kind::kMalformed);
    EXPECT_LE(read, 8 + static_cast<long>(kLongestToken) + 1) << answer.reason;
  }
}

TEST(AnswerTest, MatchesTheQuadraticCount) {
  std::mt19937_64 random(7);
  for (int round = 0; round < 200; ++round) {
    const int n = static_cast<int>(random() % 60);
    const std::int64_t bound =
        round % 3 == 0 ? (std::int64_t{1} << 62) : 1 + random() % 50;
    std::vector<std::int64_t> values;
    std::string text;
    for (int k = 0; k < n; ++k) {
      values.push_back(1 + static_cast<std::int64_t>(random() % bound));
      text += std::to_string(values.back()) + (k % 7 == 6 ? "\n" : " ");
    }
    const std::int64_t limit =
        round % 5 == 0 ? INT64_MAX : static_cast<std::int64_t>(random() % 200);
    const std::string whole =
        std::to_string(n) + " " + std::to_string(limit) + "\n" + text;
    const HandMadeAnswer answer = AnswerOf(whole);
    ASSERT_EQ(answer.kind, HandMadeAnswer::Kind::kAnswer);
    EXPECT_EQ(answer.answer, QuadraticCount(values, limit)) << round;
    // The values kept for --add, in a vector that held another case's.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::fwrite(whole.data(), 1, whole.size(), file);
    std::rewind(file);
    HandMadeCase read;
    read.values.assign(70, 9);
    const HandMadeAnswer kept = ReadHandMadeCase(file, &read);
    std::fclose(file);
    EXPECT_EQ(kept.answer, answer.answer) << round;
    EXPECT_EQ(read.count, n) << round;
    EXPECT_EQ(read.limit, limit) << round;
    EXPECT_EQ(read.values, values) << round;
  }
}

}  // namespace
}  // namespace casegen
