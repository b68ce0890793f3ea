#include "value.h"

#include <cassert>

namespace casegen {
namespace {

// The largest dividend of each step while nothing before it reduced: a
// step whose largest dividend is below |bound| never reduces, and once a
// step reduces, every later one may.
constexpr std::uint64_t kLargestDividend[4] = {32767, 1073709056,
                                               35182224670719, kLargestProduct};

// Where every dividend t * d (t <= m, d <= 32767) still fits in 32 bits.
constexpr std::uint64_t kLargest32BitBound = 0xFFFFFFFFu / Rng::kMaxDraw;

// The value formula with the steps before `kFirstReduced` taken without a
// remainder, which those steps cannot need at this bound. `Word` is 32 bits
// where every dividend fits: a 32-bit division is the cheaper one. (The
// hardware divider beat libdivide's precomputed reciprocal, measured side
// by side, so the remainders are plain.)
template <typename Word, int kFirstReduced>
void DrawReduced(Rng& rng, std::uint64_t bound_magnitude, std::int64_t* values,
                 std::int64_t count) {
  const Word m = static_cast<Word>(bound_magnitude);
  auto step = [m](int index, Word x) {
    return index >= kFirstReduced ? x % m + 1 : x + 1;
  };
  for (std::int64_t j = 0; j < count; ++j) {
    const Rng::Four d = rng.NextFour();
    Word t = step(0, static_cast<Word>(d.d[0]));
    t = step(1, t * static_cast<Word>(d.d[1]));
    t = step(2, t * static_cast<Word>(d.d[2]));
    t = step(3, t * static_cast<Word>(d.d[3]));
    values[j] = static_cast<std::int64_t>(t);
  }
}

// Above kLargestProduct: no step reduces.
void DrawUnreduced(Rng& rng, std::int64_t* values, std::int64_t count) {
  for (std::int64_t j = 0; j < count; ++j) {
    const Rng::Four d = rng.NextFour();
    std::uint64_t t = static_cast<std::uint64_t>(d.d[0]) + 1;
    t = t * static_cast<std::uint64_t>(d.d[1]) + 1;
    t = t * static_cast<std::uint64_t>(d.d[2]) + 1;
    t = t * static_cast<std::uint64_t>(d.d[3]) + 1;
    values[j] = static_cast<std::int64_t>(t);
  }
}

}  // namespace

std::int64_t DrawValuePlain(Rng& rng, std::int64_t bound) {
  assert(bound != 0);
  // Unsigned arithmetic so that -2^63 needs no special case; no product
  // reaches 2^63, so nothing wraps.
  const std::uint64_t m = BoundMagnitude(bound);
  std::uint64_t t = static_cast<std::uint64_t>(rng.Next()) % m + 1;
  for (int step = 0; step < 3; ++step) {
    t = t * static_cast<std::uint64_t>(rng.Next()) % m + 1;
  }
  return static_cast<std::int64_t>(t);
}

void DrawValues(Rng& rng, std::int64_t bound, std::int64_t* values,
                std::int64_t count) {
  if (count <= 0) return;
  assert(bound != 0);
  const std::uint64_t m = BoundMagnitude(bound);
  int first_reduced = 0;
  while (first_reduced < 4 && kLargestDividend[first_reduced] < m) {
    ++first_reduced;
  }
  if (m <= kLargest32BitBound) {
    // m > 32767 here leaves the first step unreduced.
    if (first_reduced == 0) {
      DrawReduced<std::uint32_t, 0>(rng, m, values, count);
    } else {
      DrawReduced<std::uint32_t, 1>(rng, m, values, count);
    }
    return;
  }
  switch (first_reduced) {
    case 1:
      DrawReduced<std::uint64_t, 1>(rng, m, values, count);
      break;
    case 2:
      DrawReduced<std::uint64_t, 2>(rng, m, values, count);
      break;
    case 3:
      DrawReduced<std::uint64_t, 3>(rng, m, values, count);
      break;
    default:
      DrawUnreduced(rng, values, count);
      break;
  }
}

}  // namespace casegen
