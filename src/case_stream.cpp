#include "case_stream.h"

#include <cassert>
#include <type_traits>

#include "digits.h"
#include "value.h"
#include "vector.h"
#include "window.h"

namespace casegen {

// How values are formatted: from the short cells where given (every value
// is below digits::kShortLimit then), else eight at a time in vector lanes
// with `vector_digits`, else four digits a lookup.
struct TextPath {
  const std::uint64_t* cells;
  bool vector_digits;
};

namespace {

// The window count's state, kept in registers by the loop; copied in and
// out of the CaseStream because the table loads could alias its members.
struct Window {
  std::uint64_t limit;
  std::int64_t left;
  std::uint64_t sum;
  std::uint64_t stretches;
};

// Bounds from which most values have more than 16 digits: there the
// vector digits were faster, measured side by side (5.7 against 9.6 ns a
// value at 10^18); for shorter values the scalar lookups were (5.3 against
// 6.1 ns at 10^9).
constexpr std::uint64_t kVectorDigitsFrom = 100000000000000000u;

// Formats values [begin, end) of the table, each followed by a blank.
char* Format(const std::int64_t* table, std::int64_t begin, std::int64_t end,
             TextPath path, char* out) {
  const std::uint64_t* cells = path.cells;
  if (cells != nullptr) {
    for (std::int64_t j = begin; j < end; ++j) {
      out = digits::WriteShortWithBlank(
          out, static_cast<std::uint32_t>(table[j]), cells);
    }
    return out;
  }
  if (path.vector_digits) {
    return WriteValuesVector(out, table + begin,
                             static_cast<std::size_t>(end - begin));
  }
  for (std::int64_t j = begin; j < end; ++j) {
    out = digits::WriteUnsigned(out, static_cast<std::uint64_t>(table[j]));
    *out++ = ' ';
  }
  return out;
}

// Draws and stores values [begin, end); with kShort (every value below
// digits::kShortLimit, `cells` given) also formats each in the same loop,
// where it costs one table load and one store. Longer values are formatted in a
// loop of their own: measured side by side, sharing the loop with the draws
// made both slower.
template <bool kShort, typename Formula>
char* Draw(const Formula& formula, Rng& rng, std::int64_t* table,
           std::int64_t begin, std::int64_t end, TextPath path, char* out) {
  const std::uint64_t* cells = path.cells;
  Rng local = rng;
  for (std::int64_t j = begin; j < end; ++j) {
    const std::uint64_t value = formula(local.NextFour());
    table[j] = static_cast<std::int64_t>(value);
    if constexpr (kShort) {
      out = digits::WriteShortWithBlank(out, static_cast<std::uint32_t>(value),
                                        cells);
    }
  }
  rng = local;
  if constexpr (!kShort) out = Format(table, begin, end, path, out);
  return out;
}

// Takes the window step for values [begin, end), fresh in the cache, in a
// loop of its own: where the limit makes the window's branches hard to
// predict, a mispredicted branch here throws away no drawing or
// formatting work.
void Count(const std::int64_t* table, std::int64_t begin, std::int64_t end,
           Window& window) {
  Window w = window;
  for (std::int64_t right = begin; right < end; ++right) {
    const std::uint64_t value = static_cast<std::uint64_t>(table[right]);
    // A value above the limit empties the window at once; else values
    // leave from the left until it fits. The sum stays below 2^64: it is
    // at most the limit (below 2^63) before a value below 2^61 is added.
    if (value > w.limit) {
      w.sum = 0;
      w.left = right + 1;
    } else {
      w.sum += value;
      while (w.sum > w.limit) {
        w.sum -= static_cast<std::uint64_t>(table[w.left]);
        ++w.left;
      }
    }
    w.stretches += static_cast<std::uint64_t>(right + 1 - w.left);
  }
  window = w;
}

}  // namespace

CaseStream::CaseStream(std::int64_t bound, std::int64_t limit,
                       std::int64_t count, std::int64_t* table)
    : magnitude_(BoundMagnitude(bound)),
      limit_(limit < 0 ? 0 : static_cast<std::uint64_t>(limit)),
      count_(count < 0 ? 0 : count),
      table_(table),
      // No value exceeds the magnitude, so when count of them fit within
      // the limit together, every stretch fits and the count needs no
      // window.
      all_fit_(count_ == 0 ||
               magnitude_ <= limit_ / static_cast<std::uint64_t>(count_)) {
  assert(count <= 0 || bound != 0);
}

char* CaseStream::Next(Rng& rng, std::int64_t n, char* out) {
  assert(n >= 0 && n <= remaining());
  if (n == 0) return out;
  static_assert(kValueRoom >= digits::kRoom + 1, "room for a value");
  const std::int64_t begin = next_;
  const std::int64_t end = next_ + n;
  Window window{limit_, left_, sum_, stretches_};
  // The short cells as far as this bound needs them, where its values are
  // all short.
  const TextPath path{
      magnitude_ < digits::kShortLimit
          ? digits::ShortCells(static_cast<std::uint32_t>(magnitude_))
          : nullptr,
      magnitude_ >= kVectorDigitsFrom && HaveVectorDigits()};
  if (HaveVectorDraws()) {
    // Eight values a step in vector lanes, then their text.
    DrawValuesVector(rng, magnitude_, table_ + begin, n);
    out = Format(table_, begin, end, path, out);
  } else {
    DrawOneByOne(rng, begin, end, path, &out);
  }
  if (!all_fit_) Count(table_, begin, end, window);
  next_ = end;
  left_ = window.left;
  sum_ = window.sum;
  stretches_ = window.stretches;
  return out;
}

void CaseStream::DrawOneByOne(Rng& rng, std::int64_t begin, std::int64_t end,
                              const TextPath& path, char** out) {
  value_internal::WithFormula(magnitude_, [&](const auto& formula) {
    using Formula = std::decay_t<decltype(formula)>;
    if constexpr (Formula::kSmallBound) {
      if (path.cells != nullptr) {
        *out = Draw<true>(formula, rng, table_, begin, end, path, *out);
        return;
      }
    }
    *out = Draw<false>(formula, rng, table_, begin, end, path, *out);
  });
}

std::int64_t CaseStream::answer() const {
  std::uint64_t stretches = stretches_;
  if (all_fit_) {
    // Every stretch of the values so far: next_ * (next_ + 1) / 2, exact
    // below 2^63 for any count the table holds.
    const std::uint64_t n = static_cast<std::uint64_t>(next_);
    stretches = n * (n + 1) / 2;
  }
  return static_cast<std::int64_t>(stretches %
                                   static_cast<std::uint64_t>(kAnswerModulus));
}

}  // namespace casegen
