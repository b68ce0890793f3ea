// Per-value costs: draws with the value formula, decimal formatting, the
// window count, the wrapped searches and the remainders, each beside the
// plain code it replaces, and the fused pass beside the three separate
// ones.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "case_stream.h"
#include "cpu.h"
#include "digits.h"
#include "draws.h"
#include "kernels.h"
#include "rng.h"
#include "window.h"

namespace {

constexpr std::int64_t kValues = 100000;

// Bounds: small (32-bit fastmod, short text), mid (64-bit hardware
// remainder in three steps), large (reduces only in the last step), huge
// (never reduces).
const std::vector<std::int64_t> kBounds = {
    1000, 1000000000, 1000000000000000000, std::int64_t{1} << 62};

void BM_DrawPlain(benchmark::State& state) {
  const std::int64_t bound = kBounds[static_cast<std::size_t>(state.range(0))];
  std::vector<std::int64_t> values(kValues);
  casegen::Rng rng(1);
  for (auto _ : state) {
    for (auto& v : values) v = casegen::DrawValuePlain(rng, bound);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_DrawPlain)->DenseRange(0, 3);

void BM_DrawFast(benchmark::State& state) {
  const std::int64_t bound = kBounds[static_cast<std::size_t>(state.range(0))];
  std::vector<std::int64_t> values(kValues);
  casegen::Rng rng(1);
  for (auto _ : state) {
    casegen::DrawValues(rng, casegen::BoundMagnitude(bound), values.data(),
                        kValues);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_DrawFast)->DenseRange(0, 3);

// The best level's draws (sixteen values a step in AVX-512 lanes where the
// processor has them).
void BM_DrawVector(benchmark::State& state) {
  const std::int64_t bound = kBounds[static_cast<std::size_t>(state.range(0))];
  std::vector<std::int64_t> values(kValues);
  casegen::Rng rng(1);
  for (auto _ : state) {
    casegen::ActiveKernels().draw(rng, static_cast<std::uint64_t>(bound),
                                  values.data(), kValues);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_DrawVector)->DenseRange(0, 3);

// The AVX2 level's draws (eight 32-bit lanes up to bound 65538, the
// portable ones above), where the processor has AVX2.
void BM_DrawAvx2(benchmark::State& state) {
  if (casegen::BestCpuLevel() < casegen::CpuLevel::kAvx2) {
    state.SkipWithError("no AVX2 here");
    return;
  }
  const std::int64_t bound = kBounds[static_cast<std::size_t>(state.range(0))];
  std::vector<std::int64_t> values(kValues);
  casegen::Rng rng(1);
  const auto draw = casegen::KernelsFor(casegen::CpuLevel::kAvx2).draw;
  for (auto _ : state) {
    draw(rng, static_cast<std::uint64_t>(bound), values.data(), kValues);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_DrawAvx2)->DenseRange(0, 3);

std::vector<std::int64_t> SampleValues(std::int64_t bound) {
  std::vector<std::int64_t> values(kValues);
  casegen::Rng rng(2);
  casegen::DrawValues(rng, casegen::BoundMagnitude(bound), values.data(),
                      kValues);
  return values;
}

template <typename Format>
void FormatAll(benchmark::State& state, Format format) {
  const auto values =
      SampleValues(kBounds[static_cast<std::size_t>(state.range(0))]);
  std::vector<char> text(values.size() * 21);
  for (auto _ : state) {
    char* p = text.data();
    for (std::int64_t v : values) {
      p = format(p, v);
      *p++ = ' ';
    }
    benchmark::DoNotOptimize(p);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_FormatSnprintf(benchmark::State& state) {
  FormatAll(state, [](char* p, std::int64_t v) {
    return p + std::snprintf(p, 21, "%lld", static_cast<long long>(v));
  });
}
BENCHMARK(BM_FormatSnprintf)->DenseRange(0, 2);

void BM_FormatToChars(benchmark::State& state) {
  FormatAll(state, [](char* p, std::int64_t v) {
    return std::to_chars(p, p + 21, v).ptr;
  });
}
BENCHMARK(BM_FormatToChars)->DenseRange(0, 2);

void BM_FormatOurs(benchmark::State& state) {
  const auto values =
      SampleValues(kBounds[static_cast<std::size_t>(state.range(0))]);
  std::vector<char> text(values.size() * (casegen::kDecimalRoom + 1));
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        casegen::WriteValues(text.data(), values.data(), values.size()));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_FormatOurs)->DenseRange(0, 2);

// The best level's digits (eight values at a time in AVX-512 lanes where
// the processor has them).
void BM_FormatVector(benchmark::State& state) {
  const auto write = casegen::ActiveKernels().write_values;
  const auto values =
      SampleValues(kBounds[static_cast<std::size_t>(state.range(0))]);
  std::vector<char> text(values.size() * 32);
  for (auto _ : state) {
    benchmark::DoNotOptimize(write(text.data(), values.data(), values.size()));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_FormatVector)->DenseRange(0, 2);

// Each level's digits, where this processor has the level (range: the
// bound, then the level).
void BM_FormatLevel(benchmark::State& state) {
  const auto level = static_cast<casegen::CpuLevel>(state.range(1));
  if (level > casegen::BestCpuLevel()) {
    state.SkipWithError("the processor lacks this level");
    return;
  }
  const auto write = casegen::KernelsFor(level).write_values;
  const auto values =
      SampleValues(kBounds[static_cast<std::size_t>(state.range(0))]);
  std::vector<char> text(values.size() * 32);
  for (auto _ : state) {
    benchmark::DoNotOptimize(write(text.data(), values.data(), values.size()));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_FormatLevel)->ArgsProduct({{0, 1, 2}, {0, 1, 2}});

void BM_CountStretches(benchmark::State& state) {
  const auto values = SampleValues(1000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        casegen::CountStretches(values.data(), kValues, 5000));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_CountStretches);

// The window alone at limits that make it work: bound 1000 with limit
// 10^6, bound 10^9 with limit 10^11 (range 0 and 1), one chain against the
// chains, a run of 4096 values at a time as a case stream feeds it.
const std::int64_t kWindowCases[2][2] = {{1000, 1000000},
                                         {1000000000, 100000000000}};

void WindowRuns(
    benchmark::State& state, casegen::StretchWindow::Mode mode,
    casegen::StretchWindow::RunChains run = casegen::RunChainsPortable,
    casegen::StretchWindow::RankKernels ranks = {casegen::SumValuesPortable,
                                                 casegen::RunRanksPortable}) {
  const auto& c = kWindowCases[state.range(0)];
  const auto values = SampleValues(c[0]);
  for (auto _ : state) {
    casegen::StretchWindow window(c[1], casegen::FindFittingPortable, mode, run,
                                  ranks, c[0]);
    for (std::int64_t begin = 0; begin < kValues; begin += 4096) {
      window.Extend(values.data(), begin, std::min(kValues, begin + 4096));
    }
    benchmark::DoNotOptimize(window.stretches());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

void BM_WindowSingle(benchmark::State& state) {
  WindowRuns(state, casegen::StretchWindow::Mode::kSingle);
}
BENCHMARK(BM_WindowSingle)->DenseRange(0, 1);

void BM_WindowChains(benchmark::State& state) {
  WindowRuns(state, casegen::StretchWindow::Mode::kChains);
}
BENCHMARK(BM_WindowChains)->DenseRange(0, 1);

// The chains of the best level (eight right ends a block with AVX-512).
void BM_WindowChainsBest(benchmark::State& state) {
  WindowRuns(state, casegen::StretchWindow::Mode::kChains,
             casegen::ActiveKernels().run_chains);
}
BENCHMARK(BM_WindowChainsBest)->DenseRange(0, 1);

// The ranked chains over prefix sums, the portable way and each level's.
void BM_WindowRanks(benchmark::State& state) {
  const auto level = static_cast<casegen::CpuLevel>(state.range(1));
  if (static_cast<int>(level) > static_cast<int>(casegen::BestCpuLevel())) {
    state.SkipWithError("level not here");
    return;
  }
  WindowRuns(state, casegen::StretchWindow::Mode::kRanks,
             casegen::RunChainsPortable, casegen::KernelsFor(level).ranks);
}
BENCHMARK(BM_WindowRanks)->ArgsProduct({{0, 1}, {0, 1, 2}});

// The wrapped binary searches of a million-value case at bound 10^18
// (its prefix sums wrap about every 37 values), at each level; an item is
// one right end's search, about 20 probes.
void BM_Searches(benchmark::State& state) {
  const auto level = static_cast<casegen::CpuLevel>(state.range(0));
  if (static_cast<int>(level) > static_cast<int>(casegen::BestCpuLevel())) {
    state.SkipWithError("level not here");
    return;
  }
  constexpr std::size_t kRightEnds = 1000000;
  std::vector<std::int64_t> prefix(kRightEnds);
  casegen::Rng rng(3);
  casegen::DrawValues(rng, casegen::BoundMagnitude(1000000000000000000),
                      prefix.data(), static_cast<std::int64_t>(kRightEnds));
  std::uint64_t sum = 0;
  for (auto& p : prefix) {
    sum += static_cast<std::uint64_t>(p);
    p = static_cast<std::int64_t>(sum);
  }
  const auto count = casegen::KernelsFor(level).count_by_searches;
  for (auto _ : state) {
    benchmark::DoNotOptimize(count(prefix.data(), kRightEnds, 1000000000000));
  }
  state.SetItemsProcessed(state.iterations() *
                          static_cast<std::int64_t>(kRightEnds));
}
BENCHMARK(BM_Searches)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Dividends as the value formula makes them: t * d with t <= m, d < 2^15.
template <typename Word>
std::vector<Word> Dividends(Word m) {
  std::vector<Word> x(kValues);
  casegen::Rng rng(4);
  for (auto& v : x) {
    v = static_cast<Word>((static_cast<Word>(rng.Next()) * 65536u +
                           static_cast<Word>(rng.Next())) %
                          m) *
        static_cast<Word>(rng.Next());
  }
  return x;
}

template <typename Mod>
void ModAll(benchmark::State& state, const std::vector<std::uint64_t>& x,
            Mod mod) {
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::uint64_t v : x) sum += mod(v);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}

// 32-bit dividends at bound 1000: the hardware divider against fastmod.
void BM_Mod32Hardware(benchmark::State& state) {
  const auto x32 = Dividends<std::uint32_t>(1000);
  const std::vector<std::uint64_t> x(x32.begin(), x32.end());
  volatile std::uint32_t m = 1000;
  const std::uint32_t d = m;
  ModAll(state, x,
         [d](std::uint64_t v) { return static_cast<std::uint32_t>(v) % d; });
}
BENCHMARK(BM_Mod32Hardware);

void BM_Mod32Fast(benchmark::State& state) {
  const auto x32 = Dividends<std::uint32_t>(1000);
  const std::vector<std::uint64_t> x(x32.begin(), x32.end());
  const casegen::FastMod32 mod(1000);
  ModAll(state, x, [&mod](std::uint64_t v) {
    return mod.Mod(static_cast<std::uint32_t>(v));
  });
}
BENCHMARK(BM_Mod32Fast);

// x mod m from a double-precision reciprocal estimate corrected once each
// way: exact for x < 2^63 with x / m < 2^15, the value formula's dividends.
// The library keeps the hardware divider: side by side, neither was ahead
// of the other by more than the noise inside the formula
// (BM_DrawMod64*), and the divider is exact without an argument.
class ReciprocalMod64 {
 public:
  explicit ReciprocalMod64(std::uint64_t m)
      : inverse_(1.0 / static_cast<double>(m)),
        m_(static_cast<std::int64_t>(m)) {}
  std::uint64_t Mod(std::uint64_t x) const {
    const std::int64_t q = static_cast<std::int64_t>(
        static_cast<double>(static_cast<std::int64_t>(x)) * inverse_);
    std::int64_t r = static_cast<std::int64_t>(x) - q * m_;
    if (r < 0) r += m_;
    if (r >= m_) r -= m_;
    return static_cast<std::uint64_t>(r);
  }

 private:
  double inverse_;
  std::int64_t m_;
};

// 64-bit dividends at bound 10^18: the hardware divider against the
// reciprocal.
void BM_Mod64Hardware(benchmark::State& state) {
  const auto x = Dividends<std::uint64_t>(1000000000000000000);
  const casegen::HardwareMod64 mod(1000000000000000000);
  ModAll(state, x, [&mod](std::uint64_t v) { return mod.Mod(v); });
}
BENCHMARK(BM_Mod64Hardware);

void BM_Mod64Reciprocal(benchmark::State& state) {
  const auto x = Dividends<std::uint64_t>(1000000000000000000);
  const ReciprocalMod64 mod(1000000000000000000);
  ModAll(state, x, [&mod](std::uint64_t v) { return mod.Mod(v); });
}
BENCHMARK(BM_Mod64Reciprocal);

// The formula at bound 10^9 (three 64-bit remainders a value) with each
// remainder, where each step waits on the last.
template <typename Mod>
void DrawWith(benchmark::State& state) {
  const std::uint64_t bound = 1000000000;
  const casegen::value_internal::Formula<std::uint64_t, Mod, 1> formula(bound);
  std::vector<std::int64_t> values(kValues);
  casegen::Rng rng(1);
  for (auto _ : state) {
    for (auto& v : values) {
      v = static_cast<std::int64_t>(formula(rng.NextFour()));
    }
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
void BM_DrawMod64Hardware(benchmark::State& state) {
  DrawWith<casegen::HardwareMod64>(state);
}
BENCHMARK(BM_DrawMod64Hardware);
void BM_DrawMod64Reciprocal(benchmark::State& state) {
  DrawWith<ReciprocalMod64>(state);
}
BENCHMARK(BM_DrawMod64Reciprocal);

// A case of kValues values into memory: the fused pass, and the separate
// draw, format and count passes it replaced.
void BM_CaseFused(benchmark::State& state) {
  const std::int64_t bound = kBounds[static_cast<std::size_t>(state.range(0))];
  std::vector<std::int64_t> table(kValues);
  std::vector<char> text(kValues * 20 + casegen::CaseStream::kStoreOverhang);
  casegen::Rng rng(1);
  for (auto _ : state) {
    casegen::CaseStream stream(bound, 1000000000000, kValues, table.data());
    benchmark::DoNotOptimize(stream.Next(rng, kValues, text.data()));
    benchmark::DoNotOptimize(stream.answer());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_CaseFused)->DenseRange(0, 3);

// The same at the portable level.
void BM_CaseFusedPortable(benchmark::State& state) {
  casegen::SetCpuLevelCap(casegen::CpuLevel::kPortable);
  BM_CaseFused(state);
  casegen::SetCpuLevelCap(casegen::CpuLevel::kAvx512);
}
BENCHMARK(BM_CaseFusedPortable)->DenseRange(0, 3);

// The same at the AVX2 level, where the processor has it.
void BM_CaseFusedAvx2(benchmark::State& state) {
  casegen::SetCpuLevelCap(casegen::CpuLevel::kAvx2);
  BM_CaseFused(state);
  casegen::SetCpuLevelCap(casegen::CpuLevel::kAvx512);
}
BENCHMARK(BM_CaseFusedAvx2)->DenseRange(0, 3);

void BM_CaseSeparate(benchmark::State& state) {
  const std::int64_t bound = kBounds[static_cast<std::size_t>(state.range(0))];
  std::vector<std::int64_t> table(kValues);
  std::vector<char> text(kValues * 20 + casegen::CaseStream::kStoreOverhang);
  casegen::Rng rng(1);
  for (auto _ : state) {
    casegen::DrawValues(rng, casegen::BoundMagnitude(bound), table.data(),
                        kValues);
    benchmark::DoNotOptimize(
        casegen::WriteValues(text.data(), table.data(), kValues));
    benchmark::DoNotOptimize(
        casegen::CountStretches(table.data(), kValues, 1000000000000));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_CaseSeparate)->DenseRange(0, 3);

}  // namespace

BENCHMARK_MAIN();
