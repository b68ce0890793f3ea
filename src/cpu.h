#ifndef CASEGEN_CPU_H_
#define CASEGEN_CPU_H_

// The processor levels the fast paths are built for, detected once. Each
// level's kernels (kernels.h) match the portable code value for value and
// byte for byte.

#include <string>

#include "status.h"

namespace casegen {

enum class CpuLevel {
  kPortable = 0,  // any processor (on x86-64, SSE2, which every one has)
  kAvx2 = 1,      // x86-64 with AVX2, BMI2, FMA and LZCNT
  kAvx512 = 2,    // x86-64 with AVX-512 F, VL, DQ, BW and VBMI2
};

inline constexpr CpuLevel kCpuLevels[] = {CpuLevel::kPortable, CpuLevel::kAvx2,
                                          CpuLevel::kAvx512};

// "portable", "avx2" or "avx512".
const char* CpuLevelName(CpuLevel level);

// The best level this processor and system run (the system must also save
// the registers); kPortable on other architectures.
CpuLevel BestCpuLevel();

// The level a run uses: the best one, capped by SetCpuLevelCap.
CpuLevel ActiveCpuLevel();

// Caps the level: a cap above what the processor has leaves the best it
// has. The kernels follow it until FreezeKernels (kernels.h) fixes them.
void SetCpuLevelCap(CpuLevel cap);

// Caps the level from the environment variable CASEGEN_CPU ("portable",
// "avx2" or "avx512"), if set. Any other value is a kBadParams status that
// names it.
[[nodiscard]] Status CapCpuLevelFromEnvironment();

}  // namespace casegen

#endif  // CASEGEN_CPU_H_
