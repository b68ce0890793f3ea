#ifndef CASEGEN_DRAWS_H_
#define CASEGEN_DRAWS_H_

#include <cassert>
#include <cstdint>
#include <type_traits>

#include "rng.h"

namespace casegen {

// The largest draw, widened.
inline constexpr std::uint64_t kLargestDraw = Rng::kMaxDraw;

// Above this magnitude no step of the value formula ever reduces: it is the
// largest product the last step can form, (((d + 1) * d + 1) * d + 1) * d
// for the largest draw d.
inline constexpr std::uint64_t kLargestProduct =
    (((kLargestDraw + 1) * kLargestDraw + 1) * kLargestDraw + 1) * kLargestDraw;
static_assert(kLargestProduct == 1152815955785482240u);

// The magnitude a bound acts with: its absolute value, 2^63 for INT64_MIN.
inline std::uint64_t BoundMagnitude(std::int64_t bound) {
  return bound < 0 ? 0 - static_cast<std::uint64_t>(bound)
                   : static_cast<std::uint64_t>(bound);
}

// The value formula as plainly as it can be written: four draws d1..d4,
// t = (d1 mod |bound|) + 1, then three times t = ((t * d) mod |bound|) + 1.
// Returns a value in 1..|bound|. Precondition: bound != 0. The reference
// that DrawValues is tested against.
std::int64_t DrawValuePlain(Rng& rng, std::int64_t bound);

// x mod m for 32-bit x and m, by Lemire's fastmod: from the precomputed
// magic ceil(2^64 / m), two multiplications and no division.
class FastMod32 {
 public:
  explicit FastMod32(std::uint32_t m)
      : magic_(~std::uint64_t{0} / m + 1), m_(m) {
    assert(m >= 1);
  }
  std::uint32_t Mod(std::uint32_t x) const {
    const std::uint64_t fraction = magic_ * x;
    return static_cast<std::uint32_t>(
        (static_cast<unsigned __int128>(fraction) * m_) >> 64);
  }

 private:
  std::uint64_t magic_;
  std::uint32_t m_;
};

// x mod m by the hardware divider. Side by side inside the value formula
// (bench/micro_bench.cpp, BM_DrawMod64*), a double-precision reciprocal
// with one correction was not ahead of it beyond the noise on current
// x86-64, and the divider needs no bound on its argument.
class HardwareMod64 {
 public:
  explicit HardwareMod64(std::uint64_t m) : m_(m) { assert(m >= 1); }
  std::uint64_t Mod(std::uint64_t x) const { return x % m_; }

 private:
  std::uint64_t m_;
};

// x mod m where x < 2m: one conditional subtraction. The last step's
// dividend is below 2 |bound| once |bound| > kLargestProduct / 2.
class SubtractMod64 {
 public:
  explicit SubtractMod64(std::uint64_t m) : m_(m) { assert(m >= 1); }
  std::uint64_t Mod(std::uint64_t x) const {
    assert(x / 2 < m_);
    return x >= m_ ? x - m_ : x;
  }

 private:
  std::uint64_t m_;
};

namespace value_internal {

// The largest dividend of each step while nothing before it reduced: a
// step whose largest dividend is below |bound| never reduces, and once a
// step reduces, every later one may.
inline constexpr std::uint64_t kLargestDividend[4] = {
    kLargestDraw, (kLargestDraw + 1) * kLargestDraw,
    ((kLargestDraw + 1) * kLargestDraw + 1) * kLargestDraw, kLargestProduct};

// Where every dividend t * d (t <= m, d a draw) still fits in 32 bits.
inline constexpr std::uint64_t kLargest32BitBound = 0xFFFFFFFFu / kLargestDraw;

// The value formula for one bound magnitude, with the steps before
// kFirstReduced taken without a remainder (which those steps cannot need at
// that bound; 4 means none reduces). `Word` is 32 bits where every
// dividend fits, with `Mod` FastMod32; otherwise 64 bits with HardwareMod64.
template <typename Word, typename Mod, int kFirstReduced>
class Formula {
 public:
  // A 32-bit formula reducing from the first step: |bound| <= 32767.
  static constexpr bool kSmallBound = sizeof(Word) == 4 && kFirstReduced == 0;

  explicit Formula(std::uint64_t m) : mod_(static_cast<Word>(m)) {}

  std::uint64_t operator()(const Rng::Four& d) const {
    Word t = Step(0, static_cast<Word>(d.d[0]));
    t = Step(1, t * static_cast<Word>(d.d[1]));
    t = Step(2, t * static_cast<Word>(d.d[2]));
    t = Step(3, t * static_cast<Word>(d.d[3]));
    return t;
  }

 private:
  Word Step(int index, Word x) const {
    if (index < kFirstReduced) return x + 1;
    return static_cast<Word>(mod_.Mod(x) + 1);
  }

  Mod mod_;
};

// Above kLargestProduct no step reduces; Mod is never used.
struct NoMod {
  explicit NoMod(std::uint64_t) {}
  std::uint64_t Mod(std::uint64_t x) const { return x; }
};

}  // namespace value_internal

// Which form of the value formula a bound magnitude takes, the one rule
// every level's draws follow.
struct BoundClass {
  // Every dividend t * d (t <= m, d <= 32767) fits in 32 bits.
  bool narrow;
  // The first step that can reduce: a step whose largest dividend is below
  // m never does, and once one may, every later one may (4: none does).
  int first_reduced;
  // The last step's dividend is below 2m: one subtraction reduces it.
  bool subtract;
};

// Precondition: m >= 1.
constexpr BoundClass ClassifyBound(std::uint64_t m) {
  int first_reduced = 0;
  while (first_reduced < 4 &&
         value_internal::kLargestDividend[first_reduced] < m) {
    ++first_reduced;
  }
  return BoundClass{m <= value_internal::kLargest32BitBound, first_reduced,
                    first_reduced == 3 && m > kLargestProduct / 2};
}

// Calls visit(first_reduced, subtract) with the form of a bound whose
// first step never reduces, as compile-time constants
// (std::integral_constant<int, 1 to 4>, std::bool_constant), so that every
// way of drawing in 64-bit words compiles its loop once for each form.
// Precondition: bound.first_reduced >= 1 (a bound above 32767).
template <typename Visit>
void WithWideForm(const BoundClass& bound, Visit&& visit) {
  assert(bound.first_reduced >= 1);
  switch (bound.first_reduced) {
    case 1:
      visit(std::integral_constant<int, 1>{}, std::false_type{});
      break;
    case 2:
      visit(std::integral_constant<int, 2>{}, std::false_type{});
      break;
    case 3:
      if (bound.subtract) {
        visit(std::integral_constant<int, 3>{}, std::true_type{});
      } else {
        visit(std::integral_constant<int, 3>{}, std::false_type{});
      }
      break;
    default:
      visit(std::integral_constant<int, 4>{}, std::false_type{});
      break;
  }
}

namespace value_internal {

// Calls visit(formula) with the formula for bound magnitude m >= 1, so
// that each caller's loop is compiled once for each kind of formula.
template <typename Visit>
void WithFormula(std::uint64_t m, Visit&& visit) {
  assert(m >= 1);
  const BoundClass bound = ClassifyBound(m);
  if (bound.narrow) {
    // Narrow bounds above 32767 leave the first step unreduced.
    if (bound.first_reduced == 0) {
      visit(Formula<std::uint32_t, FastMod32, 0>(m));
    } else {
      visit(Formula<std::uint32_t, FastMod32, 1>(m));
    }
    return;
  }
  WithWideForm(bound, [&](auto first_reduced, auto subtract) {
    constexpr int kFirstReduced = decltype(first_reduced)::value;
    using Mod =
        std::conditional_t<kFirstReduced == 4, NoMod,
                           std::conditional_t<decltype(subtract)::value,
                                              SubtractMod64, HardwareMod64>>;
    visit(Formula<std::uint64_t, Mod, kFirstReduced>(m));
  });
}

}  // namespace value_internal

// Draws `count` values for a bound of magnitude m (BoundMagnitude) into
// values[0..count), in order: the same values, from the same draws, as
// `count` calls of DrawValuePlain. The draws of a value are computed side
// by side, a step whose dividend cannot reach m takes no remainder (none
// does above kLargestProduct), and the remainders are FastMod32 where
// m * 32767 fits in 32 bits, HardwareMod64 above. Precondition: m >= 1 or
// count <= 0.
void DrawValues(Rng& rng, std::uint64_t m, std::int64_t* values,
                std::int64_t count);

}  // namespace casegen

#endif  // CASEGEN_DRAWS_H_
