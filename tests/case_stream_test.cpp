#include "case_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "digits.h"
#include "draws.h"
#include "edge_values.h"
#include "levels.h"
#include "window.h"

namespace casegen {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// What the one pass must give, the plain way: DrawValuePlain, to_chars and
// a quadratic count in 128-bit sums.
struct Plain {
  std::vector<std::int64_t> values;
  std::string text;
  std::int64_t answer = 0;
};

Plain PlainCase(Rng rng, std::int64_t bound, std::int64_t limit,
                std::int64_t count) {
  Plain plain;
  for (std::int64_t j = 0; j < count; ++j) {
    plain.values.push_back(DrawValuePlain(rng, bound));
    char digits[24];
    plain.text.append(
        digits, std::to_chars(digits, digits + 24, plain.values.back()).ptr);
    plain.text += ' ';
  }
  for (std::size_t i = 0; i < plain.values.size(); ++i) {
    __int128 sum = 0;
    for (std::size_t j = i; j < plain.values.size(); ++j) {
      sum += plain.values[j];
      if (sum <= limit) ++plain.answer;
    }
  }
  plain.answer %= kAnswerModulus;
  return plain;
}

// Runs the stream in pieces of `piece` values, its windows' values moved
// back to the table's start past `slide` values.
Plain Streamed(Rng& rng, std::int64_t bound, std::int64_t limit,
               std::int64_t count, std::int64_t piece,
               std::int64_t slide = CaseStream::kSlideValues) {
  std::vector<std::int64_t> table(static_cast<std::size_t>(count) + 1, -1);
  CaseStream stream(bound, limit, count, table.data(), ActiveKernels(), slide);
  // The room Next asks for, then guard bytes no store may reach.
  const std::size_t room =
      static_cast<std::size_t>(count) * stream.value_room() +
      CaseStream::kStoreOverhang;
  constexpr std::size_t kGuard = 64;
  std::vector<char> text(room + kGuard, '#');
  char* out = text.data();
  while (stream.remaining() > 0) {
    out = stream.Next(rng, std::min(piece, stream.remaining()), out);
  }
  Plain result;
  // Where every stretch fits, each piece is drawn over the table's start,
  // and nothing past one piece is touched: the text alone shows the values.
  if (!CaseStream::AllFit(bound, limit, count) && count <= slide) {
    result.values.assign(table.begin(), table.begin() + count);
  }
  // Where every stretch fits, nothing past one piece is touched.
  const std::int64_t touched =
      CaseStream::AllFit(bound, limit, count) ? std::min(count, piece) : count;
  EXPECT_EQ(std::count(table.begin() + touched, table.end(), -1),
            count + 1 - touched)
      << "wrote past";
  result.text.assign(text.data(), out);
  result.answer = stream.answer();
  EXPECT_EQ(std::string(text.data() + room, kGuard), std::string(kGuard, '#'))
      << "stored past the room asked for";
  return result;
}

// Runs the tests at every level this processor has: a case stream takes
// the kernels of the level the run is capped at.
class CaseStreamTest : public testing::TestWithParam<CpuLevel> {
 protected:
  void SetUp() override { SetCpuLevelCap(GetParam()); }
  void TearDown() override { SetCpuLevelCap(CpuLevel::kAvx512); }
};

INSTANTIATE_TEST_SUITE_P(Levels, CaseStreamTest,
                         testing::ValuesIn(LevelsHere()), LevelName);

TEST_P(CaseStreamTest, MatchesThePlainCodeOnEdgeBoundsAndLimits) {
  for (std::int64_t bound : EdgeBounds()) {
    const std::int64_t magnitude =
        bound == std::numeric_limits<std::int64_t>::min()
            ? kMax
            : (bound < 0 ? -bound : bound);
    // No stretch fits, single values fit or not, long runs fit, all fit.
    for (std::int64_t limit :
         {std::int64_t{-5}, std::int64_t{0}, std::int64_t{1}, magnitude / 2,
          magnitude, magnitude > kMax / 8 ? kMax : magnitude * 8, kMax}) {
      const std::int64_t count = 120;
      const Rng start(static_cast<std::uint32_t>(bound ^ limit) ^ 77u);
      const Plain plain = PlainCase(start, bound, limit, count);
      Rng rng = start;
      // In pieces of one value, of a few, and all at once.
      for (std::int64_t piece : {std::int64_t{1}, std::int64_t{7}, count}) {
        rng = start;
        const Plain streamed = Streamed(rng, bound, limit, count, piece);
        if (!CaseStream::AllFit(bound, limit, count)) {
          ASSERT_EQ(streamed.values, plain.values)
              << "bound " << bound << " limit " << limit;
        }
        ASSERT_EQ(streamed.text, plain.text)
            << "bound " << bound << " limit " << limit;
        ASSERT_EQ(streamed.answer, plain.answer)
            << "bound " << bound << " limit " << limit << " piece " << piece;
      }
      // Exactly four draws per value.
      Rng after = start;
      for (std::int64_t i = 0; i < 4 * count; ++i) after.Next();
      EXPECT_EQ(rng.Next(), after.Next());
    }
  }
}

TEST_P(CaseStreamTest, WindowsMovedToTheTablesStartCountTheSame) {
  // Windows short and long against the room they move back in, in every
  // mode: where a window and the next piece no longer fit in it, the case
  // goes on past it, and counts the same.
  const std::int64_t count = 3000;
  for (std::int64_t bound :
       {std::int64_t{1}, std::int64_t{1000}, std::int64_t{1} << 40, kMax}) {
    for (std::int64_t times : {0, 3, 40, 700}) {
      // Half the bound, or `times` the bound where that does not pass 2^63.
      if (times > 0 && bound > kMax / times) continue;
      const std::int64_t limit = times == 0 ? bound / 2 : bound * times;
      const Rng start(static_cast<std::uint32_t>(bound ^ limit) ^ 5u);
      const Plain plain = PlainCase(start, bound, limit, count);
      for (std::int64_t slide : {64, 700, 2048}) {
        for (std::int64_t piece : {std::int64_t{1}, std::int64_t{37}, slide}) {
          Rng rng = start;
          const Plain streamed =
              Streamed(rng, bound, limit, count, piece, slide);
          ASSERT_EQ(streamed.text, plain.text)
              << "bound " << bound << " limit " << limit << " slide " << slide;
          ASSERT_EQ(streamed.answer, plain.answer)
              << "bound " << bound << " limit " << limit << " slide " << slide
              << " piece " << piece;
        }
      }
    }
  }
}

TEST_P(CaseStreamTest, ShortWindowsStayInTheRoomAtTheTablesStart) {
  const std::int64_t count = 100000, slide = 4096;
  std::vector<std::int64_t> table(static_cast<std::size_t>(count), -1);
  // Values up to 1000 under a limit of 10^5: windows of about 200 values.
  CaseStream stream(1000, 100000, count, table.data(), ActiveKernels(), slide);
  std::vector<char> text(static_cast<std::size_t>(count) * 5 +
                         CaseStream::kStoreOverhang);
  Rng rng(3);
  Rng plain_rng = rng;
  char* out = text.data();
  while (stream.remaining() > 0) {
    out =
        stream.Next(rng, std::min<std::int64_t>(1000, stream.remaining()), out);
  }
  EXPECT_EQ(std::count(table.begin() + slide, table.end(), -1), count - slide);
  std::vector<std::int64_t> values(static_cast<std::size_t>(count));
  DrawValues(plain_rng, 1000, values.data(), count);
  EXPECT_EQ(stream.answer(), CountStretches(values.data(), count, 100000));
}

TEST_P(CaseStreamTest, CountPastTheModulusMatchesTheWindowCount) {
  // Long enough for the count to pass 1,000,000,007 many times over.
  for (std::int64_t bound :
       {std::int64_t{1}, std::int64_t{1000}, std::int64_t{1} << 40}) {
    const std::int64_t count = 200000;
    Rng rng(5);
    Rng plain_rng = rng;
    std::vector<std::int64_t> values(static_cast<std::size_t>(count));
    DrawValues(plain_rng, BoundMagnitude(bound), values.data(), count);
    for (std::int64_t limit : {bound * 1000, kMax}) {
      Rng run = rng;
      const Plain streamed = Streamed(run, bound, limit, count, 4096);
      EXPECT_EQ(streamed.answer, CountStretches(values.data(), count, limit))
          << "bound " << bound << " limit " << limit;
    }
  }
}

TEST_P(CaseStreamTest, NoValuesDrawNothing) {
  for (std::int64_t count : {std::int64_t{0}, std::int64_t{-3}}) {
    std::int64_t table = -1;
    CaseStream stream(0, 5, count, &table);
    EXPECT_EQ(stream.remaining(), 0);
    EXPECT_EQ(stream.answer(), 0);
    EXPECT_EQ(table, -1);
  }
}

TEST(ShortTextTest, EveryCellIsTheDigitsAndABlank) {
  for (std::uint32_t v = 0; v < 10000; ++v) {
    char text[16];
    char* end = digits::WriteShortWithBlank(text, v, digits::ShortCells(v));
    char expected[16];
    char* expected_end = std::to_chars(expected, expected + 16, v).ptr;
    *expected_end++ = ' ';
    ASSERT_EQ(std::string(text, end), std::string(expected, expected_end));
  }
}

}  // namespace
}  // namespace casegen
