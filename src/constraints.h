#ifndef CASEGEN_CONSTRAINTS_H_
#define CASEGEN_CONSTRAINTS_H_

// The constraints a problem declares on its cases (--count-range,
// --value-range, --limit-range): what the export's validator accepts, what
// the export refuses a set for, and which mistakes a case within them can
// catch at all.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mistakes.h"
#include "params.h"
#include "status.h"

namespace casegen {

// LO..HI, both included; lo <= hi.
struct Range {
  std::int64_t lo = 0;
  std::int64_t hi = 0;
  bool Holds(std::int64_t x) const { return x >= lo && x <= hi; }
};

// Without a declaration, each range is what a case file of casegen's may
// hold, as --check takes it: a header count up to kMaxCount (one of 0 or
// less has no values, as a run writes a negative count), values from 1 to
// 2^63 - 1 (a run draws at most 1152815955785482241, but a set may hold
// any value of its format) and any signed 64-bit limit. So a set that
// holds is never refused under them.
struct Constraints {
  Range count{INT64_MIN, kMaxCount};
  Range value{1, INT64_MAX};
  Range limit{INT64_MIN, INT64_MAX};
  // Which ranges an option declared, by Constrained: --report warns of a
  // declared bound no case reaches.
  bool declared[3] = {};
  // The manifest the ranges were read from, named as the user gave its
  // directory; empty where they are the command line's.
  std::string declared_in = {};
};

enum class Constrained { kCount, kValue, kLimit };

// "--count-range", "--value-range", "--limit-range".
const char* RangeOption(Constrained what);

// "count", "value", "limit": each range's word in a plan's constraints
// line and in the messages.
const char* RangeWord(Constrained what);

// The range of `constraints` that constrains `what`.
Range& RangeOf(Constrained what, Constraints& constraints);
const Range& RangeOf(Constrained what, const Constraints& constraints);

// Where the range of `what` was declared, as a message names it: the
// option ("--value-range"), or the manifest it was read from.
std::string RangeSource(Constrained what, const Constraints& constraints);

// The declared range of `what` as a message names it:
// "--value-range=1..1000", or "value=1..1000 in DIR/casegen.manifest".
std::string DeclaredRange(Constrained what, const Constraints& constraints);

// `text` as the option's LO..HI into the constraint it names. Each bound is
// a whole number, a power such as 10^18, or either plus or minus another
// (2^63-1), with an optional leading minus (-2^63), within the signed
// 64-bit range. A value range starts at 1 or above (the values are
// positive); a count range ends at kMaxCount or below (a case holds no
// more). A kBadParams status naming the option and the text otherwise.
[[nodiscard]] Status ParseRangeOption(Constrained what, std::string_view text,
                                      Constraints* constraints);

// One LO..HI word into *range. Each bound is a whole number, a power such
// as 10^18, or either plus or minus another (2^63-1), with an optional
// leading minus (-2^63), within the signed 64-bit range; LO <= HI. False
// with *reason (naming the text) where it is not one, *range unchanged.
bool ParseRange(std::string_view text, Range* range, std::string* reason);

// Where `range` cannot be what `what` constrains, why: a value range starts
// at 1 or above (the values are positive), a count range ends at
// kMaxCount or below (a case holds no more). Empty where it can.
std::string RangeRuleBroken(Constrained what, const Range& range);

// "LO..HI" in decimal.
std::string RangeText(const Range& range);

// Whether case `number`, with the header's count and limit and its values,
// lies within `constraints`; else a kIoError status naming the case, the
// first value or number outside and the option it breaks.
[[nodiscard]] Status CheckCase(const Constraints& constraints,
                               std::int64_t number, std::int64_t count,
                               std::int64_t limit, const std::int64_t* values,
                               std::size_t size);

// Whether some case within `constraints` may catch `mistake`, as --report
// judges it (a time-out past `too_many_steps`). False only where none can:
// where it cannot be told for sure, true.
bool CanBeCaught(Mistake mistake, const Constraints& constraints,
                 std::uint64_t too_many_steps);

}  // namespace casegen

#endif  // CASEGEN_CONSTRAINTS_H_
