#include "constraints.h"

#include <algorithm>

#include "numbers.h"
#include "text.h"

namespace casegen {
namespace {

using Wide = unsigned __int128;

// Past any signed 64-bit magnitude: where an evaluation stops growing.
constexpr Wide kPastRange = Wide{1} << 65;

// Decimal digits as a magnitude, capped at kPastRange (so at most
// UINT64_MAX where the cap does not fit); false where they are not digits.
bool ParseDigits(std::string_view text, std::uint64_t* value) {
  switch (ParseDecimal(text, DecimalForm{false, true}, value)) {
    case ParseResult::kOk:
      return true;
    case ParseResult::kOutOfRange:
      *value = UINT64_MAX;
      return true;
    case ParseResult::kNotANumber:
      break;
  }
  return false;
}

// DIGITS or DIGITS^DIGITS, its magnitude capped at kPastRange; false where
// it is neither.
bool ParseTerm(std::string_view text, Wide* value) {
  const std::size_t caret = text.find('^');
  std::uint64_t base;
  if (!ParseDigits(text.substr(0, caret), &base)) return false;
  if (caret == std::string_view::npos) {
    *value = base;
    return true;
  }
  std::uint64_t exponent;
  if (!ParseDigits(text.substr(caret + 1), &exponent)) return false;
  Wide power = 1;
  for (std::uint64_t k = 0; k < exponent; ++k) {
    if (base <= 1) {
      power = base;  // 0 or 1 from here on
      break;
    }
    if (power > kPastRange / base) {
      power = kPastRange;
      break;
    }
    power *= base;
  }
  *value = power;
  return true;
}

enum class BoundResult { kOk, kNotANumber, kOutOfRange };

// [-]TERM[(+|-)TERM] within the signed 64-bit range.
BoundResult ParseBound(std::string_view text, std::int64_t* bound) {
  bool negative = false;
  if (!text.empty() && text[0] == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  const std::size_t op = text.find_first_of("+-");
  Wide first, second = 0;
  if (!ParseTerm(text.substr(0, op), &first)) return BoundResult::kNotANumber;
  if (op != std::string_view::npos &&
      !ParseTerm(text.substr(op + 1), &second)) {
    return BoundResult::kNotANumber;
  }
  // Both magnitudes are at most kPastRange: their sum fits.
  const bool head_plus = !negative;
  const bool tail_plus = op == std::string_view::npos || text[op] == '+';
  bool plus;
  Wide magnitude;
  if (head_plus == tail_plus) {
    plus = head_plus;
    magnitude = first + second;
  } else if (first >= second) {
    plus = head_plus;
    magnitude = first - second;
  } else {
    plus = tail_plus;
    magnitude = second - first;
  }
  const Wide most = static_cast<Wide>(INT64_MAX) + (plus ? 0 : 1);
  if (magnitude > most) return BoundResult::kOutOfRange;
  *bound = plus ? static_cast<std::int64_t>(magnitude)
                : (magnitude == most ? INT64_MIN
                                     : -static_cast<std::int64_t>(magnitude));
  return BoundResult::kOk;
}

// "case N: WHAT VALUE is outside RANGE" (DeclaredRange), a comma after
// VALUE where WHAT ends in one.
std::string Outside(std::int64_t number, const std::string& what,
                    std::int64_t value, Constrained option,
                    const Constraints& constraints) {
  return "case " + std::to_string(number) + ": " + what + " " +
         std::to_string(value) + (what.back() == ',' ? "," : "") +
         " is outside " + DeclaredRange(option, constraints);
}

}  // namespace

const char* RangeOption(Constrained what) {
  switch (what) {
    case Constrained::kCount:
      return "--count-range";
    case Constrained::kValue:
      return "--value-range";
    case Constrained::kLimit:
      return "--limit-range";
  }
  return "";
}

const char* RangeWord(Constrained what) {
  switch (what) {
    case Constrained::kCount:
      return "count";
    case Constrained::kValue:
      return "value";
    case Constrained::kLimit:
      return "limit";
  }
  return "";
}

Range& RangeOf(Constrained what, Constraints& constraints) {
  switch (what) {
    case Constrained::kCount:
      return constraints.count;
    case Constrained::kValue:
      return constraints.value;
    case Constrained::kLimit:
      break;
  }
  return constraints.limit;
}

const Range& RangeOf(Constrained what, const Constraints& constraints) {
  return RangeOf(what, const_cast<Constraints&>(constraints));
}

std::string RangeSource(Constrained what, const Constraints& constraints) {
  return constraints.declared_in.empty() ? RangeOption(what)
                                         : constraints.declared_in;
}

std::string DeclaredRange(Constrained what, const Constraints& constraints) {
  const std::string range = RangeText(RangeOf(what, constraints));
  if (constraints.declared_in.empty()) {
    return std::string(RangeOption(what)) + "=" + range;
  }
  return std::string(RangeWord(what)) + "=" + range + " in " +
         constraints.declared_in;
}

namespace {

enum class RangeSlip { kNone, kNotARange, kOutOfRange, kEmpty };

// LO..HI into *parsed (its bounds even where LO > HI).
RangeSlip ParseRangeText(std::string_view text, Range* parsed) {
  const std::size_t dots = text.find("..");
  if (dots == std::string_view::npos) return RangeSlip::kNotARange;
  const BoundResult lo = ParseBound(text.substr(0, dots), &parsed->lo);
  const BoundResult hi = ParseBound(text.substr(dots + 2), &parsed->hi);
  if (lo == BoundResult::kNotANumber || hi == BoundResult::kNotANumber) {
    return RangeSlip::kNotARange;
  }
  if (lo == BoundResult::kOutOfRange || hi == BoundResult::kOutOfRange) {
    return RangeSlip::kOutOfRange;
  }
  return parsed->lo > parsed->hi ? RangeSlip::kEmpty : RangeSlip::kNone;
}

std::string WhyEmpty(const Range& parsed) {
  return std::to_string(parsed.lo) + " is above " + std::to_string(parsed.hi);
}

}  // namespace

bool ParseRange(std::string_view text, Range* range, std::string* reason) {
  const std::string shown = Shown(std::string(text));
  Range parsed;
  switch (ParseRangeText(text, &parsed)) {
    case RangeSlip::kNone:
      *range = parsed;
      return true;
    case RangeSlip::kNotARange:
      *reason = shown +
                " is not a range LO..HI of two whole numbers such as "
                "1..10^18 or -2^63..2^63-1";
      break;
    case RangeSlip::kOutOfRange:
      *reason =
          "the range " + shown + " has a bound outside the signed 64-bit range";
      break;
    case RangeSlip::kEmpty:
      *reason = "the range " + shown + " is empty: " + WhyEmpty(parsed);
      break;
  }
  return false;
}

std::string RangeRuleBroken(Constrained what, const Range& range) {
  if (what == Constrained::kValue && range.lo < 1) {
    return "the values are positive, so LO is 1 or above";
  }
  if (what == Constrained::kCount && range.hi > kMaxCount) {
    return "a case holds at most " + std::to_string(kMaxCount) +
           " values, so HI is that or below";
  }
  return std::string();
}

Status ParseRangeOption(Constrained what, std::string_view text,
                        Constraints* constraints) {
  const std::string option = RangeOption(what);
  const std::string shown = Shown(std::string(text));
  Range range;
  switch (ParseRangeText(text, &range)) {
    case RangeSlip::kNone:
      break;
    case RangeSlip::kNotARange:
      return Status::BadParams(option +
                               " takes LO..HI, two whole numbers such as "
                               "1..10^18 or -2^63..2^63-1, not " +
                               shown);
    case RangeSlip::kOutOfRange:
      return Status::BadParams(option + " " + shown +
                               ": a bound is outside the signed 64-bit range");
    case RangeSlip::kEmpty:
      return Status::BadParams(option + " " + shown +
                               " is empty: " + WhyEmpty(range));
  }
  const std::string broken = RangeRuleBroken(what, range);
  if (!broken.empty()) {
    return Status::BadParams(option + " " + shown + ": " + broken);
  }
  RangeOf(what, *constraints) = range;
  constraints->declared[static_cast<int>(what)] = true;
  return Status();
}

std::string RangeText(const Range& range) {
  return std::to_string(range.lo) + ".." + std::to_string(range.hi);
}

Status CheckCase(const Constraints& constraints, std::int64_t number,
                 std::int64_t count, std::int64_t limit,
                 const std::int64_t* values, std::size_t size) {
  if (!constraints.count.Holds(count)) {
    return Status::IoError(Outside(number, "the value count", count,
                                   Constrained::kCount, constraints));
  }
  if (!constraints.limit.Holds(limit)) {
    return Status::IoError(Outside(number, "the sum limit", limit,
                                   Constrained::kLimit, constraints));
  }
  const Range& range = constraints.value;
  for (std::size_t k = 0; k < size; ++k) {
    if (!range.Holds(values[k])) {
      return Status::IoError(Outside(number,
                                     "value " + std::to_string(k + 1) + " of " +
                                         std::to_string(size) + ",",
                                     values[k], Constrained::kValue,
                                     constraints));
    }
  }
  return Status();
}

namespace {

constexpr Wide kModulus = 1000000007;

// The most stretches that fit in one case within `c`: those of a case of
// the most values, each the smallest, under the largest limit. A stretch
// of k values sums to at least k times the smallest value, so no case has
// more.
Wide MostFitting(const Constraints& c) {
  if (c.count.hi < 1 || c.limit.hi < c.value.lo) return 0;
  const Wide n = static_cast<Wide>(c.count.hi);
  const Wide k = std::min<Wide>(
      n, static_cast<Wide>(c.limit.hi) / static_cast<Wide>(c.value.lo));
  // The stretches of 1 to k values.
  return k * n - k * (k - 1) / 2;
}

}  // namespace

bool CanBeCaught(Mistake mistake, const Constraints& c,
                 std::uint64_t too_many_steps) {
  // Without values, every program prints 0 and stops.
  if (c.count.hi < 1) return false;
  const std::int64_t largest = c.value.hi;
  const std::int64_t high_limit = c.limit.hi;
  const bool negative_limit = c.limit.lo < 0;
  const Wide n = static_cast<Wide>(c.count.hi);
  switch (mistake) {
    // These read the limit as a signed or unsigned word alike where it is
    // 0 or more, and all others stop under a negative one.
    case Mistake::kUnsignedLimit:
    case Mistake::kUnguarded:
      return negative_limit;
    default:
      break;
  }
  if (high_limit < 0) return false;
  switch (mistake) {
    case Mistake::kNoMod:
      return MostFitting(c) >= kModulus;
    case Mistake::kCount32:
      // Below 2^31 the 32-bit count holds the count exactly.
      return MostFitting(c) > static_cast<Wide>(INT32_MAX);
    case Mistake::kSum32:
      // Each window sum is at most the limit plus the largest value.
      return largest >
             INT32_MAX - std::min<std::int64_t>(high_limit, INT32_MAX);
    case Mistake::kValue32:
      return largest > INT32_MAX;
    case Mistake::kStrict:
      // Told apart only by a stretch whose sum is the limit: a limit from
      // the smallest value to the largest total.
      return high_limit >= c.value.lo &&
             static_cast<Wide>(std::max<std::int64_t>(c.limit.lo, 0)) <=
                 n * static_cast<Wide>(largest);
    case Mistake::kSum64:
      return largest > INT64_MAX - high_limit;
    case Mistake::kPrefix64:
      return n * static_cast<Wide>(largest) > static_cast<Wide>(INT64_MAX);
    case Mistake::kQuadratic:
      return n * (n + 1) / 2 > too_many_steps;
    case Mistake::kBrute:
      return MostFitting(c) + n > too_many_steps;
    case Mistake::kUnsignedLimit:
    case Mistake::kUnguarded:
      break;
  }
  return true;
}

}  // namespace casegen
