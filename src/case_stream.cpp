#include "case_stream.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <type_traits>

#include "digits.h"
#include "draws.h"
#include "window.h"

namespace casegen {

namespace {

// How values are formatted: from the short cells where given (every value
// is below digits::kShortLimit then), else by `write_values`: the level's
// where it pays for the bound (the digit benchmarks of bench/micro_bench.cpp
// measure where), else four digits a lookup.
struct TextPath {
  const std::uint64_t* cells;
  char* (*write_values)(char* out, const std::int64_t* values,
                        std::size_t count);
};

// Formats values[0..n), each followed by a blank.
char* Format(const std::int64_t* values, std::int64_t n, TextPath path,
             char* out) {
  const std::uint64_t* cells = path.cells;
  if (cells != nullptr) {
    for (std::int64_t j = 0; j < n; ++j) {
      out = digits::WriteShortWithBlank(
          out, static_cast<std::uint32_t>(values[j]), cells);
    }
    return out;
  }
  return path.write_values(out, values, static_cast<std::size_t>(n));
}

// Draws, stores and formats values [begin, end), every one below
// digits::kShortLimit, in one loop: formatting one costs a cell load and a
// store while the value is in a register. (Longer values are drawn, then
// formatted, in loops of their own: measured side by side, sharing one
// loop made both slower.)
template <typename Formula>
char* DrawShort(const Formula& formula, Rng& rng, std::int64_t* values,
                std::int64_t n, const std::uint64_t* cells, char* out) {
  Rng local = rng;
  for (std::int64_t j = 0; j < n; ++j) {
    const std::uint64_t value = formula(local.NextFour());
    values[j] = static_cast<std::int64_t>(value);
    out = digits::WriteShortWithBlank(out, static_cast<std::uint32_t>(value),
                                      cells);
  }
  rng = local;
  return out;
}

}  // namespace

CaseStream::CaseStream(std::int64_t bound, std::int64_t limit,
                       std::int64_t count, std::int64_t* table,
                       const Kernels& kernels, std::int64_t slide_values)
    : kernels_(kernels),
      magnitude_(BoundMagnitude(bound)),
      count_(count < 0 ? 0 : count),
      table_(table),
      window_(limit, kernels.find, StretchWindow::ModeFor(magnitude_, limit),
              kernels.run_chains, kernels.ranks,
              // The window decides where the ranked mode applies.
              magnitude_ <= static_cast<std::uint64_t>(INT64_MAX)
                  ? static_cast<std::int64_t>(magnitude_)
                  : INT64_MAX),
      all_fit_(AllFit(bound, limit, count)),
      slide_values_(slide_values) {
  assert(count <= 0 || bound != 0);
  assert(slide_values >= 1);
}

bool CaseStream::AllFit(std::int64_t bound, std::int64_t limit,
                        std::int64_t count) {
  // No value exceeds the magnitude, so when count of them fit within the
  // limit together, every stretch fits.
  return count <= 0 ||
         (limit >= 0 &&
          BoundMagnitude(bound) <= static_cast<std::uint64_t>(limit) /
                                       static_cast<std::uint64_t>(count));
}

std::int64_t CaseStream::TableValues(std::int64_t bound, std::int64_t limit,
                                     std::int64_t count,
                                     std::int64_t most_per_call) {
  assert(most_per_call > 0);
  const std::int64_t values = count < 0 ? 0 : count;
  return std::min(values,
                  AllFit(bound, limit, count) ? most_per_call : kSlideValues);
}

char* CaseStream::Next(Rng& rng, std::int64_t n, char* out) {
  assert(n >= 0 && n <= remaining());
  if (n == 0) return out;
  // The stores past the text: the kernels' vector stores, 8-byte short
  // cells, 4-byte quads of digits.
  static_assert(kStoreOverhang >= kVectorStoreOverhang &&
                    kStoreOverhang >= digits::kRoom && kStoreOverhang >= 8,
                "room for the stores past the text");
  // Where the run goes in the table.
  std::int64_t begin = next_ - offset_;
  if (!all_fit_ && begin + n > slide_values_) {
    const std::int64_t from = window_.first_needed();
    const std::int64_t keep = begin - from;
    if (from > 0 && keep + n <= slide_values_) {
      std::memmove(table_, table_ + from,
                   static_cast<std::size_t>(keep) * sizeof *table_);
      window_.Shift(from);
      offset_ += from;
      begin = keep;
    }
  }
  const std::int64_t end = begin + n;
  // The short cells as far as this bound needs them, where its values are
  // all short.
  const TextPath path{
      magnitude_ < digits::kShortLimit
          ? digits::ShortCells(static_cast<std::uint32_t>(magnitude_))
          : nullptr,
      magnitude_ >= kernels_.write_values_from ? kernels_.write_values
                                               : WriteValues};
  // Where every stretch fits, each block is drawn over the last: a case
  // touches no more of the table than one block takes.
  std::int64_t* const values = all_fit_ ? table_ : table_ + begin;
  if (path.cells != nullptr && kernels_.short_as_drawn) {
    out = DrawShortOneByOne(rng, values, n, path.cells, out);
  } else {
    // The level's draws a block at a time, then their text.
    kernels_.draw(rng, magnitude_, values, n);
    out = Format(values, n, path, out);
  }
  // The window takes the block while it is in the cache, in a loop of its
  // own: where the limit makes its branches hard to predict, a mispredicted
  // branch there throws away no drawing or formatting work.
  if (!all_fit_) window_.Extend(table_, begin, end);
  next_ += n;
  return out;
}

char* CaseStream::DrawShortOneByOne(Rng& rng, std::int64_t* values,
                                    std::int64_t n, const std::uint64_t* cells,
                                    char* out) {
  value_internal::WithFormula(magnitude_, [&](const auto& formula) {
    // Short bounds (below 10^4) all take a formula of the 32-bit kind.
    if constexpr (std::decay_t<decltype(formula)>::kSmallBound) {
      out = DrawShort(formula, rng, values, n, cells, out);
    } else {
      assert(false && "a short bound with a wide formula");
    }
  });
  return out;
}

std::uint64_t CaseStream::stretches() const {
  if (!all_fit_) return window_.stretches();
  // Every stretch of the values so far: next_ * (next_ + 1) / 2, exact
  // below 2^63 for any count the table holds.
  const std::uint64_t n = static_cast<std::uint64_t>(next_);
  return n * (n + 1) / 2;
}

std::int64_t CaseStream::answer() const {
  return static_cast<std::int64_t>(stretches() %
                                   static_cast<std::uint64_t>(kAnswerModulus));
}

}  // namespace casegen
