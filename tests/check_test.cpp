#include "check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "window.h"

namespace casegen {
namespace {

// The strict reading of an input file: what holds, and one reason for each
// way it can break.
TEST(CheckInputTextTest, ReadsOnlyTheToolsOwnFormat) {
  struct Case {
    std::string text;
    bool holds;
    std::int64_t values;
    std::string reason;  // the start of it
  };
  const Case cases[] = {
      {"5 7\n37 61 66 45 1 ", true, 5, ""},
      {"5 7\r\n37 61 66 45 1 ", true, 5, ""},
      {"0 5\n", true, 0, ""},
      {"-3 5\n", true, 0, ""},
      {"-9223372036854775808 -9223372036854775808\r\n", true, 0, ""},
      {"1 -1\n9223372036854775807 ", true, 1, ""},
      {"", false, 0, "the header line does not start"},
      {"05 7\n", false, 0, "the header line does not start"},
      {"+5 7\n", false, 0, "the header line does not start"},
      {"-0 7\n", false, 0, "the header line does not start"},
      {"5  7\n", false, 0, "more than one blank after the value count"},
      {"5 \t7\n", false, 0, "more than one blank after the value count"},
      {"5 x\n", false, 0, "the header line has no sum limit"},
      {"2 7\n\n1 2 ", false, 0, "an empty line after the header line"},
      {"2 7\r\n\r\n1 2 ", false, 0, "an empty line after the header line"},
      {"5 7", false, 0, "the header line does not end"},
      {"5 7 \n", false, 0, "the header line does not end"},
      {"5 7\r\r\n", false, 0, "the header line does not end"},
      {"1000011 7\n", false, 0, "the value count 1000011 is above"},
      {"2 7\n1 ", false, 0, "the file ends before value 2 of 2"},
      {"2 7\n1 2", false, 0, "value 2 of 2 is not followed by one blank"},
      {"2 7\n1  2 ", false, 0, "value 2 of 2 is not a whole number"},
      {"1 7\n0 ", false, 0, "value 1 of 1 is not a whole number"},
      {"1 7\n-4 ", false, 0, "value 1 of 1 is not a whole number"},
      {"1 7\n9223372036854775808 ", false, 0,
       "value 1 of 1 is not a whole number"},
      {"1 7\n3 \n", false, 0, "text after the last value"},
      {"0 7\n1 ", false, 0, "text after the last value"},
  };
  for (const Case& c : cases) {
    std::int64_t values = -1, answer = -1;
    std::string reason;
    EXPECT_EQ(CheckInputText(c.text, &values, &answer, &reason), c.holds)
        << c.text << ": " << reason;
    if (c.holds) {
      EXPECT_EQ(values, c.values) << c.text;
    } else {
      EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << c.text << ": " << reason;
    }
  }
}

TEST(CheckInputTextTest, CountsAsTheWindowDoes) {
  std::int64_t values, answer;
  std::string reason;
  ASSERT_TRUE(CheckInputText("5 5\n2 3 1 4 1 ", &values, &answer, &reason));
  EXPECT_EQ(answer, 9);
  const std::int64_t table[] = {9223372036854775807, 1, 1};
  ASSERT_TRUE(CheckInputText("3 9223372036854775807\n9223372036854775807 1 1 ",
                             &values, &answer, &reason));
  EXPECT_EQ(answer, CountStretches(table, 3, 9223372036854775807));
  ASSERT_TRUE(CheckInputText("2 -1\n1 1 ", &values, &answer, &reason));
  EXPECT_EQ(answer, 0);
}

}  // namespace
}  // namespace casegen
