#include "case_stream.h"

#include <cassert>
#include <type_traits>

#include "digits.h"
#include "value.h"
#include "window.h"

namespace casegen {
namespace {

// Formats a value below digits::kShortLimit.
struct ShortText {
  static char* Write(char* out, std::uint64_t value) {
    return digits::WriteShortWithBlank(out, static_cast<std::uint32_t>(value));
  }
};

struct AnyText {
  static char* Write(char* out, std::uint64_t value) {
    out = digits::WriteUnsigned(out, value);
    *out++ = ' ';
    return out;
  }
};

// The state the loop keeps in registers; copied in and out of the
// CaseStream because the text stores could alias its members.
struct Window {
  std::uint64_t limit;
  std::int64_t left;
  std::uint64_t sum;
  std::uint64_t stretches;
};

template <typename Text, typename Formula>
char* Run(const Formula& formula, Rng& rng, std::int64_t* table,
          std::int64_t begin, std::int64_t end, char* out, Window& window) {
  Rng local = rng;
  Window w = window;
  for (std::int64_t right = begin; right < end; ++right) {
    const std::uint64_t value = formula(local.NextFour());
    table[right] = static_cast<std::int64_t>(value);
    out = Text::Write(out, value);
    // The window of stretches ending at `right`: a value above the limit
    // empties it at once, else values leave from the left until it fits.
    // The sum stays below 2^64: it is at most the limit (below 2^63)
    // before a value of at most 2^61 is added.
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
  rng = local;
  window = w;
  return out;
}

}  // namespace

CaseStream::CaseStream(std::int64_t bound, std::int64_t limit,
                       std::int64_t count, std::int64_t* table)
    : magnitude_(BoundMagnitude(bound)),
      limit_(limit < 0 ? 0 : static_cast<std::uint64_t>(limit)),
      count_(count < 0 ? 0 : count),
      table_(table) {
  assert(count <= 0 || bound != 0);
}

char* CaseStream::Next(Rng& rng, std::int64_t n, char* out) {
  assert(n >= 0 && n <= remaining());
  if (n == 0) return out;
  static_assert(kValueRoom >= digits::kRoom + 1, "room for a value");
  const std::int64_t begin = next_;
  const std::int64_t end = next_ + n;
  Window window{limit_, left_, sum_, stretches_};
  value_internal::WithFormula(magnitude_, [&](const auto& formula) {
    using Formula = std::decay_t<decltype(formula)>;
    if constexpr (Formula::kSmallBound) {
      if (magnitude_ < digits::kShortLimit) {
        out = Run<ShortText>(formula, rng, table_, begin, end, out, window);
        return;
      }
    }
    out = Run<AnyText>(formula, rng, table_, begin, end, out, window);
  });
  next_ = end;
  left_ = window.left;
  sum_ = window.sum;
  stretches_ = window.stretches;
  return out;
}

std::int64_t CaseStream::answer() const {
  return static_cast<std::int64_t>(stretches_ %
                                   static_cast<std::uint64_t>(kAnswerModulus));
}

}  // namespace casegen
