#include "rng.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace casegen {
namespace {

TEST(RngTest, SeedOneGivesTheWindowsRuntimeSequence) {
  Rng rng(1);
  for (int expected : {41, 18467, 6334, 26500, 19169}) {
    EXPECT_EQ(rng.Next(), expected);
  }
}

TEST(RngTest, StateWrapsAtThirtyTwoBits) {
  // x = 0xFFFFFFFF * 214013 + 2531011 mod 2^32 = 2316998, and 2316998 >> 16
  // is 35: a state kept wider than 32 bits would give another draw.
  Rng rng(0xFFFFFFFFu);
  EXPECT_EQ(rng.Next(), 35);
}

TEST(RngTest, NextFourEqualsFourCallsOfNext) {
  for (std::uint32_t seed : {0u, 1u, 0x80000000u, 0xFFFFFFFFu, 987654321u}) {
    Rng one(seed);
    Rng four(seed);
    for (int round = 0; round < 1000; ++round) {
      const Rng::Four d = four.NextFour();
      for (int i = 0; i < 4; ++i) ASSERT_EQ(d.d[i], one.Next());
    }
  }
}

TEST(RngTest, SkipMovesOnAsThatManyDraws) {
  for (std::uint64_t draws :
       {0ull, 1ull, 2ull, 3ull, 4ull, 1000ull, 65537ull, 4000003ull}) {
    Rng skipped(12345), drawn(12345);
    skipped.Skip(draws);
    for (std::uint64_t k = 0; k < draws; ++k) drawn.Next();
    EXPECT_EQ(skipped.state(), drawn.state()) << draws;
  }
}

TEST(RngTest, DrawsStayInFifteenBits) {
  Rng rng(12345);
  for (int i = 0; i < 100000; ++i) {
    const int draw = rng.Next();
    ASSERT_GE(draw, 0);
    ASSERT_LE(draw, Rng::kMaxDraw);
  }
}

#ifdef _WIN32
// On Windows the C runtime's own generator is at hand: ours must match it.
TEST(RngTest, MatchesTheWindowsRuntime) {
  for (std::uint32_t seed : {0u, 1u, 12345u, 0x80000000u, 0xFFFFFFFFu}) {
    std::srand(seed);
    Rng rng(seed);
    for (int i = 0; i < 1000; ++i) {
      ASSERT_EQ(rng.Next(), std::rand()) << "seed " << seed << " draw " << i;
    }
  }
}
#endif

}  // namespace
}  // namespace casegen
