// Per-value costs: draws with the value formula, decimal formatting, and the
// window count, each beside the plain code it replaces.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "decimal.h"
#include "rng.h"
#include "value.h"
#include "window.h"

namespace {

constexpr std::int64_t kValues = 100000;

// Bounds: small (32-bit path), mid (64-bit reciprocal), large (reduces only
// in the last step), huge (never reduces).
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
    casegen::DrawValues(rng, bound, values.data(), kValues);
    benchmark::DoNotOptimize(values.data());
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_DrawFast)->DenseRange(0, 3);

std::vector<std::int64_t> SampleValues(std::int64_t bound) {
  std::vector<std::int64_t> values(kValues);
  casegen::Rng rng(2);
  casegen::DrawValues(rng, bound, values.data(), kValues);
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

void BM_CountStretches(benchmark::State& state) {
  const auto values = SampleValues(1000);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        casegen::CountStretches(values.data(), kValues, 5000));
  }
  state.SetItemsProcessed(state.iterations() * kValues);
}
BENCHMARK(BM_CountStretches);

}  // namespace

BENCHMARK_MAIN();
