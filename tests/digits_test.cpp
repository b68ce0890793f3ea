#include "digits.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kernels.h"
#include "levels.h"

namespace casegen {
namespace {

// to_chars adds no terminating zero, so the string is cut at the end pointer it returns; the
// longest value, the minimum, takes 20 of the 32 bytes.
std::string Expected(std::int64_t value) {
  char text[32];
  auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string Written(std::int64_t value) {
  char text[kDecimalRoom];
  return std::string(text, WriteDecimal(text, value));
}

std::vector<std::int64_t> EdgeValues() {
  std::vector<std::int64_t> values = {0,
                                      1,
                                      9,
                                      10,
                                      99,
                                      100,
                                      32767,
                                      32768,
                                      std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min(),
                                      1152815955785482241};
  std::int64_t power = 1;
  // Stops at 10^18, since 10^19 would overflow a signed 64-bit integer.
  for (int digits = 1; digits <= 18; ++digits) {
    power *= 10;
    values.insert(values.end(), {power - 1, power, power + 1});
  }
  for (int bit = 1; bit < 63; ++bit) {
    const std::int64_t two = std::int64_t{1} << bit;
    values.insert(values.end(), {two - 1, two, two + 1});
  }
  // The size is taken before the loop because the loop appends to the same vector; without it the
  // negated values would be negated again without end. The minimum is left out, as its negation
  // does not fit the type.
  const std::size_t positive = values.size();
  for (std::size_t i = 0; i < positive; ++i) {
    if (values[i] > std::numeric_limits<std::int64_t>::min()) {
      values.push_back(-values[i]);
    }
  }
  return values;
}

TEST(WriteDecimalTest, MatchesToCharsOnEdgeValues) {
  for (std::int64_t value : EdgeValues()) {
    EXPECT_EQ(Written(value), Expected(value));
  }
}

// Only a shift of 0 can leave the top bit set, so negative values are rare here, about one in 128.
TEST(WriteDecimalTest, MatchesToCharsOnRandomValues) {
  std::mt19937_64 random(1);
  for (int i = 0; i < 200000; ++i) {
    // Shifted so that every length is common, not only 19-digit values.
    const std::int64_t value =
        static_cast<std::int64_t>(random() >> (random() % 64));
    ASSERT_EQ(Written(value), Expected(value));
  }
}

TEST(WriteDecimalTest, UnsignedCoversTheWholeRange) {
  for (std::uint64_t value : {std::uint64_t{0}, std::uint64_t{1} << 63,
                              std::numeric_limits<std::uint64_t>::max()}) {
    char text[kDecimalRoom];
    char expected[32];
    auto result = std::to_chars(expected, expected + sizeof expected, value);
    EXPECT_EQ(std::string(text, WriteUnsignedDecimal(text, value)),
              std::string(expected, result.ptr));
  }
}

// Values from 1 to 2^63 - 1, the edges and random values of every length,
// in a run whose length leaves tails of each size past whole groups of 8.
std::vector<std::int64_t> PositiveValues() {
  std::vector<std::int64_t> values;
  for (std::int64_t value : EdgeValues()) {
    if (value >= 1) values.push_back(value);
  }
  // Each side of where the 8-digit parts roll over, where a quotient
  // estimated from a reciprocal is most likely to be off.
  for (std::int64_t part :
       {std::int64_t{100000000}, std::int64_t{10000000000000000}}) {
    for (std::int64_t k :
         {std::int64_t{1}, std::int64_t{7}, std::int64_t{99}, std::int64_t{921},
          part / 3, std::numeric_limits<std::int64_t>::max() / part}) {
      // Skips a k whose product would overflow: for 10^16 the largest is 922, so part / 3 goes. At
      // that largest k, k * part + 1 still fits.
      if (k > std::numeric_limits<std::int64_t>::max() / part) continue;
      values.insert(values.end(), {k * part - 1, k * part, k * part + 1});
    }
  }
  std::mt19937_64 random(3);
  for (int i = 0; i < 20000; ++i) {
    const std::int64_t value =
        static_cast<std::int64_t>(random() >> (1 + random() % 63));
    // A shift of 63 leaves just 0 or 1, and the zeros are dropped here.
    if (value >= 1) values.push_back(value);
  }
  // A long run of values of seventeen to nineteen digits, which vector
  // digits may take four or eight at a time, with a shorter one now and
  // then.
  for (int i = 0; i < 2000; ++i) {
    // The second remainder runs from 0 to 2^63 - 1 - 10^16, so adding 10^16 covers exactly 10^16
    // to 2^63 - 1. The short values fall at i = 0, 97, 194 and so on.
    const std::int64_t value =
        i % 97 == 0 ? 1 + static_cast<std::int64_t>(random() % 1000)
                    : std::int64_t{10000000000000000} +
                          static_cast<std::int64_t>(
                              random() % (std::uint64_t{1} << 63) %
                              (std::uint64_t{9223372036854775807} -
                               10000000000000000 + 1));
    values.push_back(value);
  }
  return values;
}

std::string ValuesText(const std::vector<std::int64_t>& values,
                       std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += Expected(values[i]) + " ";
  return text;
}

// Threads that ask a new table at once for rising bounds, as the writing
// threads of a run ask the process's: each cell a thread is given holds
// its value's digits and blank, never a cell another thread has yet to
// build.
TEST(ShortCellsTest, EveryThreadIsGivenBuiltCells) {
  constexpr int kThreads = 4;
  for (int round = 0; round < 50; ++round) {
    auto table = std::make_unique<digits::ShortCellTable>();
    std::vector<std::thread> threads;
    std::vector<std::string> wrong(kThreads);
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        for (std::uint32_t largest = static_cast<std::uint32_t>(t);
             largest < digits::kShortLimit && wrong[t].empty();
             largest += 1 + largest / 8) {
          const std::uint64_t* cells = table->UpTo(largest);
          for (std::uint32_t v = 0; v <= largest; ++v) {
            char out[16];
            char* end = digits::WriteShortWithBlank(out, v, cells);
            if (std::string(out, end) != Expected(v) + " ") {
              wrong[t] = "cell " + std::to_string(v) + " of " +
                         std::to_string(largest);
              break;
            }
          }
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& w : wrong) ASSERT_EQ(w, "") << "round " << round;
  }
}

TEST(WriteValuesTest, EveryLevelMatchesToChars) {
  const std::vector<std::int64_t> values = PositiveValues();
  // No values, then counts around one group of 8, then 17 for two groups and one left over.
  for (std::size_t count :
       {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8},
        std::size_t{9}, std::size_t{17}, values.size()}) {
    // A value takes at most 20 bytes, 19 digits and a blank, so 32 for each and 32 more leave
    // slack for stores that run past the text.
    std::vector<char> text(count * 32 + 32);
    EXPECT_EQ(std::string(text.data(),
                          WriteValues(text.data(), values.data(), count)),
              ValuesText(values, count));
    for (CpuLevel level : LevelsHere()) {
      const Kernels& kernels = KernelsFor(level);
      EXPECT_EQ(
          std::string(text.data(),
                      kernels.write_values(text.data(), values.data(), count)),
          ValuesText(values, count))
          << count << " values at " << CpuLevelName(level);
    }
  }
}

// Long values with runs of short ones among them, each run at every place
// in and around where a writer's chunk of values begins, so that a short
// value whose digits would begin before the chunk is copied at its length
// there, and a long value's leading zeros fall on short values written
// after it: every prefix of the run, every writer.
TEST(WriteValuesTest, ShortValuesAmongLongOnes) {
  std::mt19937_64 random(5);
  std::vector<std::int64_t> values;
  for (int i = 0; i < 700; ++i) {
    const int place = i % 300;
    const bool short_run = (place >= 250 && place < 262) || i % 37 == 0;
    const int length = short_run ? 1 + i % 3 : 17 + i % 3;
    std::int64_t low = 1;
    for (int d = 1; d < length; ++d) low *= 10;
    const std::int64_t high =
        length == 19 ? std::numeric_limits<std::int64_t>::max() : low * 10 - 1;
    values.push_back(
        low + static_cast<std::int64_t>(
                  random() % static_cast<std::uint64_t>(high - low + 1)));
  }
  std::vector<char> text(values.size() * 32 + 64);
  for (std::size_t count = 0; count <= values.size(); ++count) {
    const std::string expected = ValuesText(values, count);
    ASSERT_EQ(std::string(text.data(),
                          WriteLongValues(text.data(), values.data(), count)),
              expected)
        << count << " values";
    for (CpuLevel level : LevelsHere()) {
      ASSERT_EQ(
          std::string(text.data(), KernelsFor(level).write_values(
                                       text.data(), values.data(), count)),
          expected)
          << count << " values at " << CpuLevelName(level);
    }
  }
}

}  // namespace
}  // namespace casegen
