/*
 * Picks the processor level as the lower of two values: what the processor supports, probed once
 * and kept, and a cap that starts at the top level and so limits nothing. A changed cap takes
 * effect at the next ActiveCpuLevel call, without a new probe. The cap is a plain global with no
 * lock, so set it before other threads ask for the level.
 */
#include "cpu.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#endif

#include "text.h"

namespace casegen {
namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// LZCNT (CPUID 0x80000001, ECX bit 5), which not every compiler's
// __builtin_cpu_supports names.
bool HasLzcnt() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  // __get_cpuid returns 0 where the processor lacks this leaf, and the bit is then not looked at.
  return __get_cpuid(0x80000001u, &a, &b, &c, &d) != 0 && (c & (1u << 5)) != 0;
}
#endif

CpuLevel Detect() {
#if defined(__x86_64__) && defined(__GNUC__)
  // __builtin_cpu_supports also checks that the system saves the registers.
  __builtin_cpu_init();
  // The highest level goes first because the first match wins; a processor lacking just
  // avx512vbmi2 falls through to the AVX2 test.
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512dq") &&
      __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi2")) {
    return CpuLevel::kAvx512;
  }
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2") &&
      __builtin_cpu_supports("fma") && HasLzcnt()) {
    return CpuLevel::kAvx2;
  }
#endif
  return CpuLevel::kPortable;
}

CpuLevel g_cap = CpuLevel::kAvx512;

}  // namespace

const char* CpuLevelName(CpuLevel level) {
  switch (level) {
    case CpuLevel::kPortable:
      return "portable";
    case CpuLevel::kAvx2:
      return "avx2";
    case CpuLevel::kAvx512:
      return "avx512";
  }
  return "portable";
}

CpuLevel BestCpuLevel() {
  static const CpuLevel best = Detect();
  return best;
}

CpuLevel ActiveCpuLevel() {
  const CpuLevel best = BestCpuLevel();
  // Relies on the enumerators rising with capability: cap 2 on a level 1 processor gives 1, cap 0
  // gives 0.
  return static_cast<int>(g_cap) < static_cast<int>(best) ? g_cap : best;
}

void SetCpuLevelCap(CpuLevel cap) { g_cap = cap; }

Status CapCpuLevelFromEnvironment() {
  const char* text = std::getenv("CASEGEN_CPU");
  if (text == nullptr) return Status();
  for (CpuLevel level : kCpuLevels) {
    // The match is exact, so "AVX2" in capitals ends in the error below with the cap unchanged.
    if (std::strcmp(text, CpuLevelName(level)) == 0) {
      SetCpuLevelCap(level);
      return Status();
    }
  }
  std::string names;
  for (CpuLevel level : kCpuLevels) {
    names += (names.empty() ? "" : ", ") + std::string(CpuLevelName(level));
  }
  return Status::BadParams("CASEGEN_CPU=" + Shown(text) + " is not one of " +
                           names);
}

}  // namespace casegen
