#include "draws.h"

#include <cassert>

namespace casegen {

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

void DrawValues(Rng& rng, std::uint64_t m, std::int64_t* values,
                std::int64_t count) {
  if (count <= 0) return;
  assert(m >= 1);
  value_internal::WithFormula(m, [&](const auto& formula) {
    Rng local = rng;  // kept in registers: `values` cannot alias it
    for (std::int64_t j = 0; j < count; ++j) {
      values[j] = static_cast<std::int64_t>(formula(local.NextFour()));
    }
    rng = local;
  });
}

}  // namespace casegen
