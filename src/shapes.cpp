#include "shapes.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "draws.h"
#include "rng.h"

namespace casegen {
namespace {

// 30 random bits from two draws.
std::uint64_t WideDraw(Rng& rng) {
  const auto high = static_cast<std::uint64_t>(rng.Next());
  return high << 15 | static_cast<std::uint64_t>(rng.Next());
}

}  // namespace

void MakeValues(const PlanLine& line, std::uint32_t seed,
                std::vector<std::int64_t>* values) {
  const std::int64_t n = line.count;
  const std::int64_t bound = line.bound;
  values->assign(static_cast<std::size_t>(n), 1);
  std::int64_t* v = values->data();
  Rng rng(seed);
  switch (line.shape) {
    case Shape::kRandom:
    case Shape::kSorted:
    case Shape::kReversed:
      DrawValues(rng, BoundMagnitude(bound), v, n);
      if (line.shape == Shape::kSorted) std::sort(v, v + n);
      if (line.shape == Shape::kReversed) {
        std::sort(v, v + n, std::greater<std::int64_t>());
      }
      break;
    case Shape::kEqual:
      std::fill(v, v + n, bound);
      break;
    case Shape::kSpikes: {
      const std::int64_t spikes = std::max<std::int64_t>(1, n / kSpikeEvery);
      for (std::int64_t k = 0; k < spikes; ++k) {
        v[WideDraw(rng) % static_cast<std::uint64_t>(n)] = bound;
      }
      break;
    }
    case Shape::kRamp:
      for (std::int64_t i = 0; i < n; ++i) {
        // 1 + (bound - 1) * i / (n - 1), exactly.
        const unsigned __int128 step =
            n == 1 ? 0
                   : static_cast<unsigned __int128>(bound - 1) *
                         static_cast<std::uint64_t>(i) /
                         static_cast<std::uint64_t>(n - 1);
        v[i] = n == 1 ? bound : 1 + static_cast<std::int64_t>(step);
      }
      break;
    case Shape::kNear: {
      const std::int64_t low =
          line.near > kNearSpread ? line.near - kNearSpread : 1;
      const std::int64_t high =
          bound - line.near > kNearSpread ? line.near + kNearSpread : bound;
      const auto width = static_cast<std::uint64_t>(high - low) + 1;
      for (std::int64_t i = 0; i < n; ++i) {
        v[i] = low + static_cast<std::int64_t>(WideDraw(rng) % width);
      }
      break;
    }
  }
}

ValueFacts FactsOf(const std::vector<std::int64_t>& values) {
  ValueFacts facts;
  facts.largest = std::numeric_limits<std::int64_t>::min();
  facts.smallest = std::numeric_limits<std::int64_t>::max();
  for (const std::int64_t value : values) {
    facts.total += static_cast<std::uint64_t>(value);
    facts.largest = std::max(facts.largest, value);
    facts.smallest = std::min(facts.smallest, value);
  }
  return facts;
}

bool LimitOf(const PlanLine& line, const ValueFacts& facts,
             std::int64_t* limit) {
  constexpr auto kLargest =
      static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max());
  switch (line.limit_kind) {
    case LimitKind::kNumber:
      *limit = line.limit;
      return true;
    case LimitKind::kTotal:
    case LimitKind::kTotalMinus: {
      const unsigned __int128 less =
          line.limit_kind == LimitKind::kTotal
              ? 0
              : static_cast<unsigned __int128>(line.limit);
      if (facts.total >= less && facts.total - less > kLargest) return false;
      *limit = facts.total >= less
                   ? static_cast<std::int64_t>(facts.total - less)
                   : -static_cast<std::int64_t>(less - facts.total);
      return true;
    }
    case LimitKind::kMax:
      *limit = facts.largest;
      return true;
    case LimitKind::kMaxMinusOne:
      *limit = facts.largest - 1;
      return true;
    case LimitKind::kMinMinusOne:
      *limit = facts.smallest - 1;
      return true;
  }
  return false;
}

}  // namespace casegen
