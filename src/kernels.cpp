#include "kernels.h"

#include <cassert>

#include "digits.h"
#include "draws.h"
#include "searches.h"

namespace casegen {
namespace kernels_internal {

void DrawValuesPortable(Rng& rng, std::uint64_t m, std::int64_t* values,
                        std::int64_t count) {
  DrawValues(rng, m, values, count);
}

}  // namespace kernels_internal

namespace {

using namespace kernels_internal;

// The long values' writer pays from seventeen digits up (bound 10^18:
// 176 M values a second against the lookups' 107 M; at bound 10^9 it is
// 176 M against 173 M, no faster whole runs).
constexpr std::uint64_t kSeventeenDigits = 10000000000000000;
constexpr Kernels kPortable{CpuLevel::kPortable,
                            DrawValuesPortable,
                            true,
                            WriteLongValues,
                            kSeventeenDigits,
                            FindFittingPortable,
                            RunChainsPortable,
                            {SumValuesPortable, RunRanksPortable},
                            CountBySearchesPortable};
#if defined(__x86_64__) && defined(__GNUC__)
// The AVX2 digits pay for values of ten digits or more (bound 10^9:
// 231 M values a second against the lookups' 173 M): shorter ones cost
// the lookups less than their twenty-digit blocks.
constexpr std::uint64_t kTenDigits = 1000000000;
// The AVX2 level runs the portable chains: its own did not beat them.
constexpr Kernels kAvx2{CpuLevel::kAvx2,
                        DrawValuesAvx2,
                        false,
                        WriteValuesAvx2,
                        kTenDigits,
                        FindFittingAvx2,
                        RunChainsPortable,
                        {SumValuesAvx2, RunRanksAvx2},
                        CountBySearchesAvx2};
// A threshold of 0 gives the vector writer every bound, where kAvx2 leaves bounds below 10^16 to
// WriteValues.
constexpr Kernels kAvx512{CpuLevel::kAvx512,
                          DrawValuesAvx512,
                          false,
                          WriteValuesAvx512,
                          0,
                          FindFittingAvx512,
                          RunChainsAvx512,
                          {SumValuesAvx512, RunRanksAvx512},
                          CountBySearchesAvx512};
#endif

}  // namespace

const Kernels& KernelsFor(CpuLevel level) {
  assert(static_cast<int>(level) <= static_cast<int>(BestCpuLevel()));
#if defined(__x86_64__) && defined(__GNUC__)
  switch (level) {
    case CpuLevel::kAvx512:
      return kAvx512;
    case CpuLevel::kAvx2:
      return kAvx2;
    // Leaves the switch for the return shared with builds that have no vector tables.
    case CpuLevel::kPortable:
      break;
  }
#else
  (void)level;  // the portable level is the only one here
#endif
  return kPortable;
}

namespace {

// Written once, before the threads that read it start.
const Kernels* g_frozen = nullptr;

}  // namespace

const Kernels& ActiveKernels() {
  return g_frozen != nullptr ? *g_frozen : KernelsFor(ActiveCpuLevel());
}

void FreezeKernels() { g_frozen = &KernelsFor(ActiveCpuLevel()); }

std::uint64_t CountFitting(const Kernels& kernels, const std::int64_t* values,
                           std::int64_t count, std::int64_t limit,
                           std::int64_t largest) {
  // Values are at least 1, so no stretch fits a negative limit; a zero count must also leave here,
  // before it divides the limit.
  if (count <= 0 || limit < 0) return 0;
  assert(largest >= 1);
  const std::uint64_t n = static_cast<std::uint64_t>(count);
  // Dividing avoids the overflow largest * count could cause. With count 4, largest 5 and limit
  // 20, 5 <= 20 / 4 holds, giving 4 * 5 / 2 = 10; at limit 19 the quotient is 4 and the window
  // counts instead.
  if (largest <= limit / count) return n * (n + 1) / 2;  // every one fits
  StretchWindow window(
      limit, kernels.find,
      StretchWindow::ModeFor(static_cast<std::uint64_t>(largest), limit),
      kernels.run_chains, kernels.ranks, largest);
  window.Extend(values, 0, count);
  return window.stretches();
}

}  // namespace casegen
