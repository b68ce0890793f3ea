#ifndef CASEGEN_KERNELS_H_
#define CASEGEN_KERNELS_H_

// The kernels of a case stream, one set per processor level, chosen once:
// draws, digits, the window's finder and chains, and the report's wrapped
// searches. A level's file holds its own (draws_avx512.cpp,
// digits_avx512.cpp, window_avx512.cpp, searches_avx512.cpp and the avx2
// files alike); each is tested against the portable code beside it
// (draws.h, digits.h, window.h, searches.h). Internal to the library.

#include <cstddef>
#include <cstdint>

#include "cpu.h"
#include "rng.h"
#include "window.h"

namespace casegen {

// The most bytes a kernel's vector stores write past the end of the text
// it returns.
inline constexpr std::size_t kVectorStoreOverhang = 64;

// A level's complete set: every member is set at every level (the portable
// level's are the portable code itself).
struct Kernels {
  CpuLevel level;
  // Draws `count` values for a bound of magnitude m (1 <= m <= 2^63) into
  // values[0..count): the same values from the same draws as DrawValues.
  void (*draw)(Rng& rng, std::uint64_t m, std::int64_t* values,
               std::int64_t count);
  // Where values below digits::kShortLimit are formatted as each is drawn
  // (the portable level: no vector draws to keep a block of them for).
  bool short_as_drawn;
  // Writes each of values[0..count), all from 1 to 2^63 - 1, followed by
  // one blank, as WriteValues does; returns the end of the text. `out`
  // has room for the text and kVectorStoreOverhang bytes more.
  char* (*write_values)(char* out, const std::int64_t* values,
                        std::size_t count);
  // The least bound magnitude whose values write_values formats faster
  // than WriteValues (measured side by side); below it, WriteValues.
  std::uint64_t write_values_from;
  StretchWindow::FindFitting find;
  StretchWindow::RunChains run_chains;
  StretchWindow::RankKernels ranks;
  // CountBySearchesPortable's count (searches.h).
  std::uint64_t (*count_by_searches)(const std::int64_t* prefix, std::size_t n,
                                     std::int64_t limit);
};

// The kernels of `level`. Precondition: level <= BestCpuLevel().
const Kernels& KernelsFor(CpuLevel level);

// The kernels of ActiveCpuLevel(), or once FreezeKernels has run, the ones
// it fixed.
const Kernels& ActiveKernels();

// Fixes the process's kernels at those of ActiveCpuLevel() now: every mode
// then reads one table, on whichever thread. Called once, before any mode
// runs and before any thread starts; a cap set after it changes nothing.
void FreezeKernels();

// The exact number of stretches of values[0..count) whose sum is at most
// `limit` (CountStretches before the modulo), by `kernels`' window.
// Preconditions: every value is from 1 to `largest`.
std::uint64_t CountFitting(const Kernels& kernels, const std::int64_t* values,
                           std::int64_t count, std::int64_t limit,
                           std::int64_t largest);

namespace kernels_internal {

#if defined(__x86_64__) && defined(__GNUC__)
void DrawValuesAvx512(Rng& rng, std::uint64_t m, std::int64_t* values,
                      std::int64_t count);
char* WriteValuesAvx512(char* out, const std::int64_t* values,
                        std::size_t count);
std::int64_t FindFittingAvx512(const std::int64_t* values, std::int64_t from,
                               std::int64_t end, std::uint64_t limit);
void RunChainsAvx512(const std::int64_t* values, std::uint64_t limit,
                     std::int64_t end, std::int64_t length,
                     WindowChain* chains);
std::int64_t SumValuesAvx512(const std::int64_t* values, std::int64_t count,
                             std::int64_t sum, std::int64_t* sums);
void RunRanksAvx512(const std::int64_t* sums, std::int64_t limit,
                    std::int64_t length, RankChain* chains);
std::uint64_t CountBySearchesAvx512(const std::int64_t* prefix, std::size_t n,
                                    std::int64_t limit);
void DrawValuesAvx2(Rng& rng, std::uint64_t m, std::int64_t* values,
                    std::int64_t count);
char* WriteValuesAvx2(char* out, const std::int64_t* values, std::size_t count);
std::int64_t FindFittingAvx2(const std::int64_t* values, std::int64_t from,
                             std::int64_t end, std::uint64_t limit);
std::int64_t SumValuesAvx2(const std::int64_t* values, std::int64_t count,
                           std::int64_t sum, std::int64_t* sums);
void RunRanksAvx2(const std::int64_t* sums, std::int64_t limit,
                  std::int64_t length, RankChain* chains);
std::uint64_t CountBySearchesAvx2(const std::int64_t* prefix, std::size_t n,
                                  std::int64_t limit);
#endif

// The portable draws, in the kernels' form.
void DrawValuesPortable(Rng& rng, std::uint64_t m, std::int64_t* values,
                        std::int64_t count);

}  // namespace kernels_internal
}  // namespace casegen

#endif  // CASEGEN_KERNELS_H_
