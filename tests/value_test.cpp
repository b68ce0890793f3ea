#include "value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace casegen {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(DrawValuePlainTest, WorkedExample) {
  // Seed 1 draws 41, 18467, 6334, 26500: t = 42, 615, 411, 501.
  Rng rng(1);
  EXPECT_EQ(DrawValuePlain(rng, 1000), 501);
}

TEST(DrawValuePlainTest, BoundOneGivesOnlyOnes) {
  Rng rng(7);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(DrawValuePlain(rng, 1), 1);
}

TEST(DrawValuePlainTest, UsesExactlyFourDraws) {
  Rng drawn(99);
  Rng counted(99);
  DrawValuePlain(drawn, 12345);
  for (int i = 0; i < 4; ++i) counted.Next();
  EXPECT_EQ(drawn.Next(), counted.Next());
}

TEST(DrawValuePlainTest, ValuesStayWithinTheBound) {
  for (std::int64_t bound :
       {std::int64_t{2}, std::int64_t{3}, std::int64_t{32767},
        std::int64_t{32768}, std::int64_t{1000000007}, kMax}) {
    Rng rng(static_cast<std::uint32_t>(bound));
    for (int i = 0; i < 20000; ++i) {
      const std::int64_t value = DrawValuePlain(rng, bound);
      ASSERT_GE(value, 1) << "bound " << bound;
      ASSERT_LE(value, bound) << "bound " << bound;
    }
  }
}

TEST(DrawValuePlainTest, NegativeBoundActsAsItsAbsoluteValue) {
  for (std::int64_t bound :
       {std::int64_t{1}, std::int64_t{7}, std::int64_t{1000000}, kMax}) {
    Rng positive(5);
    Rng negative(5);
    for (int i = 0; i < 1000; ++i) {
      ASSERT_EQ(DrawValuePlain(negative, -bound),
                DrawValuePlain(positive, bound));
    }
  }
}

// Above kLargestProduct no step reduces, INT64_MIN (magnitude 2^63) too.
TEST(DrawValuePlainTest, LargeBoundsNeverReduce) {
  for (std::int64_t bound :
       {static_cast<std::int64_t>(kLargestProduct) + 1, kMax, kMin}) {
    Rng rng(2024);
    Rng draws(2024);
    for (int i = 0; i < 1000; ++i) {
      std::int64_t t = draws.Next() + 1;
      for (int step = 0; step < 3; ++step) t = t * draws.Next() + 1;
      ASSERT_EQ(DrawValuePlain(rng, bound), t);
    }
  }
}

TEST(DrawValuePlainTest, LargestProductIsReachedAndNotExceeded) {
  // All draws at 32767 form the largest product; at this bound it reduces
  // to 0 in the last step, one above it nothing reduces.
  EXPECT_EQ(((32768ull * 32767 + 1) * 32767 + 1) * 32767, kLargestProduct);
}

std::vector<std::int64_t> EdgeBounds() {
  std::vector<std::int64_t> bounds = {
      1,
      2,
      3,
      7,
      32767,
      32768,
      32769,
      131075,
      131076,
      131077,
      1000000007,
      std::int64_t{1} << 32,
      (std::int64_t{1} << 32) + 1,
      static_cast<std::int64_t>(kLargestProduct) - 1,
      static_cast<std::int64_t>(kLargestProduct),
      static_cast<std::int64_t>(kLargestProduct) + 1,
      kMax - 1,
      kMax,
      kMin,
      kMin + 1};
  for (int bit = 1; bit < 63; ++bit) bounds.push_back(std::int64_t{1} << bit);
  std::int64_t power = 1;
  for (int digits = 1; digits <= 18; ++digits) {
    power *= 10;
    bounds.push_back(power);
  }
  const std::size_t positive = bounds.size();
  for (std::size_t i = 0; i < positive; ++i) {
    if (bounds[i] > 0) bounds.push_back(-bounds[i]);
  }
  return bounds;
}

TEST(DrawValuesTest, MatchesThePlainFormulaOnEdgeBounds) {
  for (std::int64_t bound : EdgeBounds()) {
    Rng fast_rng(static_cast<std::uint32_t>(bound) ^ 0x5A5A5A5Au);
    Rng plain_rng = fast_rng;
    std::vector<std::int64_t> values(3000);
    DrawValues(fast_rng, bound, values.data(),
               static_cast<std::int64_t>(values.size()));
    for (std::size_t j = 0; j < values.size(); ++j) {
      ASSERT_EQ(values[j], DrawValuePlain(plain_rng, bound))
          << "bound " << bound << " value " << j;
    }
    // Both used the same number of draws.
    EXPECT_EQ(fast_rng.Next(), plain_rng.Next()) << "bound " << bound;
  }
}

TEST(DrawValuesTest, NoCountDrawsNothing) {
  Rng rng(3);
  Rng untouched(3);
  std::int64_t value = -1;
  DrawValues(rng, 0, &value, 0);
  DrawValues(rng, 5, &value, -7);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(rng.Next(), untouched.Next());
}

}  // namespace
}  // namespace casegen
