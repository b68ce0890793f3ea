/*
 * Feeds text streams to ParamReader and checks the numbers it returns, how far it reads and the
 * exact message of each failure. Calls follow the stream: the case count first, then one ReadCase
 * per case, with the number passed in used in messages. Good input has tests of its own, malformed
 * input goes through a table and ReadAll, and a stream that cannot be read at all must give a
 * different kind of error from bad text.
 */
#include "params.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>

#include "text_stream.h"

namespace casegen {
namespace {

TEST(ParamReaderTest, ReadsCountsAndTriplesAcrossAnyWhiteSpace) {
  // Tabs, carriage returns, vertical tabs and form feeds all separate numbers, and a case may span
  // lines. Signs and leading zeros are allowed, so -0004 reads as -4, and the last number is ended
  // by the end of the stream.
  auto in = Stream(" \t2\n5 7\r\n100\v\f+3 -0004 -9223372036854775808");
  ParamReader reader(in.get());
  std::int64_t cases = 0;
  ASSERT_TRUE(reader.ReadCaseCount(&cases).ok());
  EXPECT_EQ(cases, 2);
  CaseParams params;
  ASSERT_TRUE(reader.ReadCase(1, &params).ok());
  EXPECT_EQ(params.count, 5);
  EXPECT_EQ(params.limit, 7);
  EXPECT_EQ(params.bound, 100);
  ASSERT_TRUE(reader.ReadCase(2, &params).ok());
  EXPECT_EQ(params.count, 3);
  EXPECT_EQ(params.limit, -4);
  EXPECT_EQ(params.bound, std::numeric_limits<std::int64_t>::min());
}

TEST(ParamReaderTest, ConsumesNothingPastTheNumberAndItsDelimiter) {
  auto in = Stream("1 5 7 100\nrest");
  ParamReader reader(in.get());
  std::int64_t cases = 0;
  CaseParams params;
  ASSERT_TRUE(reader.ReadCaseCount(&cases).ok());
  ASSERT_TRUE(reader.ReadCase(1, &params).ok());
  // The newline after 100 is consumed as its delimiter, but the byte after it is left for whoever
  // reads the stream next.
  EXPECT_EQ(std::getc(in.get()), 'r');
}

TEST(ParamReaderTest, AcceptsTheEdgesOfTheRangeAndTheTable) {
  // The huge case count is accepted without checking that so many cases follow. Case 1 has the
  // largest value count, case 2 a negative count, which means no values, and case 3 a negative
  // bound, which is valid for a case with values.
  auto in = Stream("9223372036854775807 1000010 0 1  -5 -1 0  1 0 -1");
  ParamReader reader(in.get());
  std::int64_t cases = 0;
  ASSERT_TRUE(reader.ReadCaseCount(&cases).ok());
  EXPECT_EQ(cases, std::numeric_limits<std::int64_t>::max());
  CaseParams params;
  EXPECT_TRUE(reader.ReadCase(1, &params).ok());
  EXPECT_TRUE(reader.ReadCase(2, &params).ok());  // no values: 0 bound is fine
  EXPECT_TRUE(reader.ReadCase(3, &params).ok());
}

// A stream with exactly one failure to report, and the kind and full message expected for it.
struct BadStream {
  const char* text;
  Status::Kind kind;
  const char* message;
};

class ParamReaderErrorTest : public testing::TestWithParam<BadStream> {};

// Reads the whole stream and returns the first failure.
Status ReadAll(std::FILE* in) {
  ParamReader reader(in);
  std::int64_t cases = 0;
  Status status = reader.ReadCaseCount(&cases);
  // Cases are numbered from 1, as messages show them. The loop ends at the first failure, so later
  // errors cannot replace it; if the count itself fails, no case is read.
  for (std::int64_t i = 1; status.ok() && i <= cases; ++i) {
    CaseParams params;
    status = reader.ReadCase(i, &params);
  }
  return status;
}

TEST_P(ParamReaderErrorTest, NamesTheCaseAndTheParameter) {
  auto in = Stream(GetParam().text);
  const Status status = ReadAll(in.get());
  EXPECT_EQ(status.kind(), GetParam().kind);
  // The whole message is compared, so any change in its wording must be made in the table too.
  EXPECT_EQ(status.message(), GetParam().message);
}

constexpr auto kBad = Status::Kind::kBadParams;

// Rows move from missing or malformed tokens to numbers out of range, then to valid numbers a case
// cannot use. In "2 1 1 1 5" the first case is complete, so the 5 is the count of case 2 and its
// limit is missing. Both 92233720368547758080 and 18446744073709551616 are multiples of 2^64 and
// would wrap to 0, a valid count. In the row starting with 3, the first two cases hold no values,
// so their bound of 0 passes and only case 3 fails.
INSTANTIATE_TEST_SUITE_P(
    Malformed, ParamReaderErrorTest,
    testing::Values(
        BadStream{"", kBad, "expected the case count, got end of input"},
        BadStream{"  \n", kBad, "expected the case count, got end of input"},
        BadStream{"x", kBad, "expected the case count, got \"x\""},
        BadStream{"2 1 1 1 5", kBad,
                  "case 2: expected the sum limit, got end of input"},
        BadStream{"1 5x 1 1", kBad,
                  "case 1: expected the value count, got \"5x\""},
        BadStream{"1 1 0x10 1", kBad,
                  "case 1: expected the sum limit, got \"0x10\""},
        BadStream{"1 1 1 -", kBad,
                  "case 1: expected the largest value, got \"-\""},
        BadStream{"1 1 1 1-", kBad,
                  "case 1: expected the largest value, got \"1-\""},
        BadStream{"1 1 1 +-1", kBad,
                  "case 1: expected the largest value, got \"+-1\""},
        BadStream{"1 1 1 1.5", kBad,
                  "case 1: expected the largest value, got \"1.5\""},
        BadStream{"9223372036854775808", kBad,
                  "the case count \"9223372036854775808\" is outside the "
                  "signed 64-bit range"},
        BadStream{"1 1 -9223372036854775809 1", kBad,
                  "case 1: the sum limit \"-9223372036854775809\" is outside "
                  "the signed 64-bit range"},
        // Twenty digits that would wrap an unchecked 64-bit accumulator.
        BadStream{"92233720368547758080", kBad,
                  "the case count \"92233720368547758080\" is outside the "
                  "signed 64-bit range"},
        BadStream{"18446744073709551616", kBad,
                  "the case count \"18446744073709551616\" is outside the "
                  "signed 64-bit range"},
        BadStream{"1 -92233720368547758080 1 1", kBad,
                  "case 1: the value count \"-92233720368547758080\" is "
                  "outside the signed 64-bit range"},
        BadStream{"1 1 1 123456789012345678901234567890", kBad,
                  "case 1: the largest value \"123456789012345678901234567890\""
                  " is outside the signed 64-bit range"},
        BadStream{"1 1000011 1 1", kBad,
                  "case 1: the value count 1000011 is above the most a case "
                  "may hold, 1000010"},
        BadStream{"3 0 0 0  -1 0 0  1 5 0", kBad,
                  "case 3: the largest value is 0, but a case with values "
                  "needs at least 1"},
        // Control bytes are shown escaped and long tokens are cut.
        BadStream{"1 \x1b[2J 1 1", kBad,
                  "case 1: expected the value count, got \"\\x1b[2J\""},
        BadStream{"1 1 1 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
                  kBad,
                  "case 1: expected the largest value, got "
                  "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...\""}));

TEST(ParamReaderTest, ReadFailureIsAnIoError) {
  // A write-only stream fails to read, as a closed or unreadable standard
  // input does.
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  // A null name asks to reopen the same file in another mode, which a platform may refuse. On
  // failure freopen has already closed the stream, so the skip has nothing left to close.
  std::FILE* write_only = std::freopen(nullptr, "wb", out);
  if (write_only == nullptr) GTEST_SKIP() << "freopen(nullptr) unsupported";
  ParamReader reader(write_only);
  std::int64_t cases = 0;
  const Status status = reader.ReadCaseCount(&cases);
  // Failing to read must not look like an empty stream, which would be reported as kBadParams.
  EXPECT_EQ(status.kind(), Status::Kind::kIoError);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the text after it open.
  EXPECT_EQ(status.message().rfind("cannot read standard input: ", 0), 0u)
      << status.message();
  std::fclose(write_only);
}

}  // namespace
}  // namespace casegen
