#ifndef CASEGEN_TESTS_LEVELS_H_
#define CASEGEN_TESTS_LEVELS_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cpu.h"

namespace casegen {

// The processor levels this machine runs, the portable one first: a
// kernel test runs at each of them.
inline std::vector<CpuLevel> LevelsHere() {
  std::vector<CpuLevel> levels;
  for (CpuLevel level : kCpuLevels) {
    if (static_cast<int>(level) <= static_cast<int>(BestCpuLevel())) {
      levels.push_back(level);
    }
  }
  return levels;
}

inline std::string LevelName(const testing::TestParamInfo<CpuLevel>& info) {
  return CpuLevelName(info.param);
}

}  // namespace casegen

#endif  // CASEGEN_TESTS_LEVELS_H_
