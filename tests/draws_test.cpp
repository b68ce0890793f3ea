/*
 * Checks the value draw from the bottom up: DrawValuePlain against hand-worked numbers and the
 * bare recurrence, FastMod32 against the % operator, then the batch DrawValues and the kernel of
 * each processor level against DrawValuePlain. The plain function is thus the reference for the
 * fast ones. Batch comparisons start two generators from the same state and also compare the draw
 * that follows, because right values taken with a different number of draws would shift everything
 * drawn later.
 */
#include "draws.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "edge_values.h"
#include "kernels.h"
#include "levels.h"

namespace casegen {
namespace {

constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

TEST(DrawValuePlainTest, WorkedExample) {
  // Seed 1 draws 41, 18467, 6334, 26500: t = 42, 615, 411, 501.
  Rng rng(1);
  // Each step takes t * draw modulo the bound and adds 1: 42 * 18467 = 775614 leaves 614, so t
  // becomes 615. The added 1 is why results run from 1 to the bound and not from 0.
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
  // Equal fifth draws show that both generators stand at the same place.
  EXPECT_EQ(drawn.Next(), counted.Next());
}

TEST(DrawValuePlainTest, ValuesStayWithinTheBound) {
  for (std::int64_t bound :
       {std::int64_t{2}, std::int64_t{3}, std::int64_t{32767},
        std::int64_t{32768}, std::int64_t{1000000007}, kMax}) {
    // The cast keeps the low 32 bits, so kMax seeds with 0xFFFFFFFF.
    Rng rng(static_cast<std::uint32_t>(bound));
    for (int i = 0; i < 20000; ++i) {
      const std::int64_t value = DrawValuePlain(rng, bound);
      ASSERT_GE(value, 1) << "bound " << bound;
      ASSERT_LE(value, bound) << "bound " << bound;
    }
  }
}

TEST(DrawValuePlainTest, NegativeBoundActsAsItsAbsoluteValue) {
  // INT64_MIN cannot join this list, since negating it overflows; LargeBoundsNeverReduce covers
  // it.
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
      // No step overflows: t is at most 32768 after the first draw and about 1.15 * 10^18 after
      // the last, below 2^63.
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

TEST(FastMod32Test, MatchesThePlainRemainder) {
  std::vector<std::uint32_t> divisors = {
      1,     2,      3,      7,      9999,        10000,       32767,
      32768, 131075, 131076, 131077, 1000000007u, 0xFFFFFFFFu, 0xFFFFFFFEu};
  // Powers of two and their neighbours; starting at bit 1 keeps the smallest divisor at 1, so x %
  // m never divides by zero.
  for (int bit = 1; bit < 32; ++bit) {
    divisors.push_back((1u << bit) - 1);
    divisors.push_back(1u << bit);
    divisors.push_back((1u << bit) + 1);
  }
  std::mt19937 random(11);
  for (std::uint32_t m : divisors) {
    const FastMod32 mod(m);
    // Some of these wrap for large m, as m + 1 does to 0 for 0xFFFFFFFF. Unsigned wrapping is well
    // defined, and any 32-bit dividend is a valid input.
    std::vector<std::uint32_t> dividends = {
        0,         1,     m - 1,       m,           m + 1,
        2 * m - 1, 2 * m, 0xFFFFFFFFu, 0xFFFFFFFEu, m * 32767u};
    for (int i = 0; i < 2000; ++i) dividends.push_back(random());
    for (std::uint32_t x : dividends) {
      ASSERT_EQ(mod.Mod(x), x % m) << x << " mod " << m;
    }
  }
}

TEST(DrawValuesTest, MatchesThePlainFormulaOnEdgeBounds) {
  for (std::int64_t bound : EdgeBounds()) {
    Rng fast_rng(static_cast<std::uint32_t>(bound) ^ 0x5A5A5A5Au);
    // Copying the generator copies its state, so both sides see the same draws.
    Rng plain_rng = fast_rng;
    std::vector<std::int64_t> values(3000);
    // The magnitude is passed unsigned because that of INT64_MIN, 2^63, does not fit a signed
    // 64-bit integer.
    DrawValues(fast_rng, BoundMagnitude(bound), values.data(),
               static_cast<std::int64_t>(values.size()));
    for (std::size_t j = 0; j < values.size(); ++j) {
      ASSERT_EQ(values[j], DrawValuePlain(plain_rng, bound))
          << "bound " << bound << " value " << j;
    }
    // Both used the same number of draws.
    EXPECT_EQ(fast_rng.Next(), plain_rng.Next()) << "bound " << bound;
  }
}

class LevelDrawsTest : public testing::TestWithParam<CpuLevel> {};

// Only levels this machine supports are listed, as a kernel built for a higher one could hit an
// illegal instruction.
INSTANTIATE_TEST_SUITE_P(Levels, LevelDrawsTest,
                         testing::ValuesIn(LevelsHere()), LevelName);

TEST_P(LevelDrawsTest, MatchesThePlainFormulaOnEdgeBounds) {
  const Kernels& kernels = KernelsFor(GetParam());
  // The edges, and bounds spread over those whose remainders are taken in
  // single precision and over the wider ones.
  std::vector<std::int64_t> bounds = EdgeBounds();
  std::mt19937 random(11);
  for (int i = 0; i < 300; ++i) {
    // Adding 1 after the remainder gives 1 to kLargest32BitBound, so zero never becomes a bound.
    bounds.push_back(static_cast<std::int64_t>(
        1 + random() % value_internal::kLargest32BitBound));
  }
  // And bounds spread over every bit length of those whose remainders are
  // taken in double precision.
  std::mt19937_64 wide(12);
  for (int i = 0; i < 300; ++i) {
    // Lengths run from 17 to 62 bits. Setting bit bits - 1 fixes the length, and the shift leaves
    // bits - 1 random bits below it: for 17, a shift by 48 leaves 16 bits, giving 65536 to 131071.
    const int bits = 17 + static_cast<int>(wide() % 46);
    bounds.push_back(static_cast<std::int64_t>(
        (std::uint64_t{1} << (bits - 1)) | (wide() >> (65 - bits))));
  }
  for (std::int64_t bound : bounds) {
    const std::uint64_t m = BoundMagnitude(bound);
    // Whole steps of sixteen, and tails of several lengths.
    for (std::int64_t count : {0, 1, 7, 8, 9, 15, 16, 17, 31, 32, 2000, 2005}) {
      Rng vector_rng(static_cast<std::uint32_t>(bound) * 31u + 5u);
      Rng plain_rng = vector_rng;
      // One element more than asked for serves as a guard. Drawn values are at least 1, so -1
      // cannot be mistaken for one.
      std::vector<std::int64_t> values(static_cast<std::size_t>(count) + 1, -1);
      kernels.draw(vector_rng, m, values.data(), count);
      for (std::int64_t j = 0; j < count; ++j) {
        ASSERT_EQ(values[static_cast<std::size_t>(j)],
                  DrawValuePlain(plain_rng, bound))
            << "bound " << bound << " value " << j;
      }
      EXPECT_EQ(values.back(), -1) << "wrote past the end";
      // A kernel that draws ahead in blocks must still leave the generator exactly where count
      // single draws would, for tails as well.
      EXPECT_EQ(vector_rng.Next(), plain_rng.Next()) << "bound " << bound;
    }
  }
}

TEST(DrawValuesTest, NoCountDrawsNothing) {
  Rng rng(3);
  Rng untouched(3);
  std::int64_t value = -1;
  // A bound of 0 is allowed here only because nothing is drawn. The negative count goes to
  // DrawValues alone; the kernels are called directly with 0.
  DrawValues(rng, 0, &value, 0);
  DrawValues(rng, 5, &value, -7);
  for (CpuLevel level : LevelsHere()) {
    KernelsFor(level).draw(rng, 5, &value, 0);
  }
  EXPECT_EQ(value, -1);
  EXPECT_EQ(rng.Next(), untouched.Next());
}

}  // namespace
}  // namespace casegen
