// The one decimal parser, against a table of texts in each form and
// against std::to_chars at the edges of the range.

#include "numbers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

namespace casegen {
namespace {

// One row of the signed table. The value counts only when the result is kOk; failing rows carry 0
// as a filler.
struct Case {
  const char* text;
  DecimalForm form;
  ParseResult result;
  std::int64_t value;
};

// The first flag admits a leading + or -, the second admits leading zeros. With neither, 42 parses
// while -5, +5 and 042 are refused.
constexpr DecimalForm kBare{};
constexpr DecimalForm kSigned{true, false};
constexpr DecimalForm kLoose{true, true};

TEST(NumbersTest, EachFormTakesWhatItSays) {
  // Malformed text takes precedence over range: the long run of nines ending in x is kNotANumber,
  // not kOutOfRange. Length alone decides nothing, as 31 zeros before a 1 still give 1. The
  // negative side reaches one further than the positive, so 9223372036854775808 is valid only
  // behind a minus.
  const Case cases[] = {
      {"0", kBare, ParseResult::kOk, 0},
      {"42", kBare, ParseResult::kOk, 42},
      {"042", kBare, ParseResult::kNotANumber, 0},
      {"042", kLoose, ParseResult::kOk, 42},
      {"-5", kBare, ParseResult::kNotANumber, 0},
      {"-5", kSigned, ParseResult::kOk, -5},
      {"+5", kSigned, ParseResult::kOk, 5},
      {"-05", kSigned, ParseResult::kNotANumber, 0},
      {"-05", kLoose, ParseResult::kOk, -5},
      {"", kLoose, ParseResult::kNotANumber, 0},
      {"-", kLoose, ParseResult::kNotANumber, 0},
      {"+-5", kLoose, ParseResult::kNotANumber, 0},
      {"--5", kLoose, ParseResult::kNotANumber, 0},
      {"5x", kLoose, ParseResult::kNotANumber, 0},
      {" 5", kLoose, ParseResult::kNotANumber, 0},
      {"5 ", kLoose, ParseResult::kNotANumber, 0},
      {"0x10", kLoose, ParseResult::kNotANumber, 0},
      {"9223372036854775807", kBare, ParseResult::kOk, INT64_MAX},
      {"9223372036854775808", kBare, ParseResult::kOutOfRange, 0},
      {"-9223372036854775808", kSigned, ParseResult::kOk, INT64_MIN},
      {"-9223372036854775809", kSigned, ParseResult::kOutOfRange, 0},
      {"+9223372036854775808", kSigned, ParseResult::kOutOfRange, 0},
      {"99999999999999999999999x", kLoose, ParseResult::kNotANumber, 0},
      {"00000000000000000000000000000001", kLoose, ParseResult::kOk, 1},
  };
  for (const Case& c : cases) {
    std::int64_t value = 0;
    EXPECT_EQ(ParseDecimal(c.text, c.form, &value), c.result) << c.text;
    // The output is compared only on success; what a failed parse leaves in it is not part of this
    // check.
    if (c.result == ParseResult::kOk) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(NumbersTest, ReadsBackWhatToCharsWrites) {
  const std::int64_t edges[] = {
      INT64_MIN, INT64_MIN + 1, -1000000007,   -1,       0, 1, 9,
      10,        1000000007,    INT64_MAX - 1, INT64_MAX};
  for (std::int64_t edge : edges) {
    // The longest text, that of INT64_MIN, has 20 characters, so to_chars cannot run out of room.
    char text[24];
    const auto written = std::to_chars(text, text + sizeof text, edge);
    std::int64_t value = 0;
    // to_chars writes no terminating null, so the length has to come from the returned end
    // pointer.
    EXPECT_EQ(ParseDecimal(std::string_view(text, written.ptr - text), kSigned,
                           &value),
              ParseResult::kOk);
    EXPECT_EQ(value, edge);
  }
}

// The type of the output pointer selects the unsigned parser, whose range ends at 2^64 - 1 rather
// than 2^63 - 1.
TEST(NumbersTest, UnsignedTakesTheWholeRangeAndNoMinus) {
  struct UnsignedCase {
    const char* text;
    DecimalForm form;
    ParseResult result;
    std::uint64_t value;
  };
  // A minus is refused in every form, even in front of 0, while a plus still follows the form's
  // sign flag. The value 2^63, too large for the signed parser, is accepted here; its leading zero
  // makes it fail under kBare only.
  const UnsignedCase cases[] = {
      {"18446744073709551615", kBare, ParseResult::kOk, UINT64_MAX},
      {"18446744073709551616", kBare, ParseResult::kOutOfRange, 0},
      {"09223372036854775808", kLoose, ParseResult::kOk,
       std::uint64_t{1} << 63},
      {"09223372036854775808", kBare, ParseResult::kNotANumber, 0},
      {"+7", kSigned, ParseResult::kOk, 7},
      {"-0", kLoose, ParseResult::kNotANumber, 0},
      {"-1", kLoose, ParseResult::kNotANumber, 0},
      {"", kLoose, ParseResult::kNotANumber, 0},
      {"1 ", kLoose, ParseResult::kNotANumber, 0},
  };
  for (const UnsignedCase& c : cases) {
    std::uint64_t value = 0;
    EXPECT_EQ(ParseDecimal(c.text, c.form, &value), c.result) << c.text;
    if (c.result == ParseResult::kOk) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  // The two middle edges lie on either side of the signed limit, where a parser working in signed
  // arithmetic would go wrong.
  for (std::uint64_t edge : {std::uint64_t{0}, std::uint64_t{INT64_MAX},
                             std::uint64_t{INT64_MAX} + 1, UINT64_MAX}) {
    char text[24];
    const auto written = std::to_chars(text, text + sizeof text, edge);
    // Starting from 1 means that the edge 0 passes only if the parser really stores its result.
    std::uint64_t value = 1;
    EXPECT_EQ(
        ParseDecimal(std::string_view(text, written.ptr - text), kBare, &value),
        ParseResult::kOk);
    EXPECT_EQ(value, edge);
  }
}

}  // namespace
}  // namespace casegen
