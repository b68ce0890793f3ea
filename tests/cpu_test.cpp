// The level a run uses follows the cap, from the code and from
// CASEGEN_CPU, and never rises above what the processor has.

#include "cpu.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "levels.h"

namespace casegen {
namespace {

void SetVariable(const char* value) {
#ifdef _WIN32
  _putenv_s("CASEGEN_CPU", value);
#else
  // The final 1 makes setenv replace a value already set, as _putenv_s does, so each round of the
  // loop over the levels puts its own name in place.
  setenv("CASEGEN_CPU", value, 1);
#endif
}

void ClearVariable() {
#ifdef _WIN32
  _putenv_s("CASEGEN_CPU", "");
#else
  unsetenv("CASEGEN_CPU");
#endif
}

class CpuCapTest : public testing::Test {
 protected:
  // Runs after a failed ASSERT too, so neither the variable nor a lowered cap leaks into later
  // tests of the same process.
  void TearDown() override {
    ClearVariable();
    SetCpuLevelCap(CpuLevel::kAvx512);
  }
};

TEST_F(CpuCapTest, EachLevelNameCapsTheActiveLevel) {
  for (CpuLevel cap : kCpuLevels) {
    SetCpuLevelCap(CpuLevel::kAvx512);
    SetVariable(CpuLevelName(cap));
    ASSERT_TRUE(CapCpuLevelFromEnvironment().ok());
    // The lower of the two by enum value: a cap of avx512 on a processor whose best is avx2 must
    // leave avx2.
    const CpuLevel expected =
        static_cast<int>(cap) < static_cast<int>(BestCpuLevel())
            ? cap
            : BestCpuLevel();
    EXPECT_EQ(ActiveCpuLevel(), expected) << CpuLevelName(cap);
  }
}

TEST_F(CpuCapTest, AnyOtherValueIsRefusedAndCapsNothing) {
  SetCpuLevelCap(CpuLevel::kAvx512);
  // Differs from an accepted name only in case, so this also pins that names match exactly.
  SetVariable("AVX2");
  const Status status = CapCpuLevelFromEnvironment();
  EXPECT_EQ(status.kind(), Status::Kind::kBadParams);
  EXPECT_EQ(status.message(),
            "CASEGEN_CPU=\"AVX2\" is not one of portable, avx2, avx512");
  EXPECT_EQ(ActiveCpuLevel(), BestCpuLevel());
}

}  // namespace
}  // namespace casegen
