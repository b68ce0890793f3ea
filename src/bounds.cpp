/*
 * Compares the extremes of a set of cases with the bounds they should reach, and renders the
 * result as a table or as warnings. BoundsReached gathers the extremes in one pass over the cases,
 * makes a smallest and a largest row for count, value and limit, then appends the threshold rows.
 * BoundsTable and BoundWarnings take those finished rows and look at no case again, so a case
 * number of 0 has to carry the fact that nothing was found. No state is kept between calls.
 */
#include "bounds.h"

#include <algorithm>

#include "text.h"

namespace casegen {

std::string Decimal128(unsigned __int128 value) {
  std::string digits;
  // The body runs once even for 0, which gives "0" and not an empty string. Digits come out lowest
  // first (120 gives "021"), hence the reversal below.
  do {
    digits += static_cast<char>('0' + static_cast<int>(value % 10));
    value /= 10;
  } while (value != 0);
  std::reverse(digits.begin(), digits.end());
  return digits;
}

namespace {

// The smallest and largest of one of a case's numbers over the cases that
// have it, each with the first case holding it.
struct Extremes {
  bool any = false;
  std::int64_t smallest = 0, smallest_case = 0;
  std::int64_t largest = 0, largest_case = 0;

  // Strict comparisons keep the earliest case on a tie. The flag is set last because both tests
  // read it: the first value must set both extremes, whatever the zero defaults are.
  void Take(std::int64_t number, std::int64_t value) {
    if (!any || value < smallest) smallest = value, smallest_case = number;
    if (!any || value > largest) largest = value, largest_case = number;
    any = true;
  }
};

// A threshold's row: whether the largest of `found` over the cases reaches
// `wanted`.
template <typename Number>
BoundRow ThresholdRow(const char* bound, Number wanted,
                      const std::vector<BoundCase>& cases,
                      Number BoundCase::*field) {
  BoundRow row;
  row.bound = bound;
  row.wanted = Decimal128(wanted);
  row.threshold = true;
  Number largest = 0;
  for (const BoundCase& c : cases) {
    // Case number 0 means no case taken yet, so the first case is taken even when its number is 0;
    // this relies on real cases not being numbered 0.
    if (row.case_number == 0 || c.*field > largest) {
      largest = c.*field;
      row.case_number = c.number;
    }
  }
  row.found = row.case_number == 0 ? "-" : Decimal128(largest);
  row.reach =
      row.case_number != 0 && largest >= wanted ? Reach::kYes : Reach::kNo;
  return row;
}

}  // namespace

std::vector<BoundRow> BoundsReached(const std::vector<BoundCase>& cases,
                                    const Constraints& constraints) {
  Extremes of[3];
  for (const BoundCase& c : cases) {
    of[static_cast<int>(Constrained::kCount)].Take(c.number, c.count);
    of[static_cast<int>(Constrained::kLimit)].Take(c.number, c.limit);
    // A case without values carries 0 here, which must not count as a smallest value.
    if (c.largest > 0) {
      Extremes& values = of[static_cast<int>(Constrained::kValue)];
      values.Take(c.number, c.smallest);
      values.Take(c.number, c.largest);
    }
  }
  std::vector<BoundRow> rows;
  for (Constrained what :
       {Constrained::kCount, Constrained::kValue, Constrained::kLimit}) {
    const Extremes& e = of[static_cast<int>(what)];
    const Range& range = RangeOf(what, constraints);
    for (bool largest : {false, true}) {
      BoundRow row;
      row.bound =
          std::string(largest ? "largest " : "smallest ") + RangeWord(what);
      const std::int64_t wanted = largest ? range.hi : range.lo;
      const std::int64_t found = largest ? e.largest : e.smallest;
      row.wanted = std::to_string(wanted);
      row.found = e.any ? std::to_string(found) : "-";
      row.case_number = !e.any ? 0 : largest ? e.largest_case : e.smallest_case;
      // With a declared range of 1 to 10, a largest of 10 is kYes, 12 is kPast and 7 is kNo; for
      // the smallest bound the comparison turns round.
      row.reach = !e.any                                        ? Reach::kNo
                  : found == wanted                             ? Reach::kYes
                  : (largest ? found > wanted : found < wanted) ? Reach::kPast
                                                                : Reach::kNo;
      row.range = what;
      row.declared = constraints.declared[static_cast<int>(what)];
      row.source = row.declared ? RangeSource(what, constraints) : "case file";
      rows.push_back(row);
    }
  }
  // The 128-bit type makes the shifts by 32 and 63 well defined and matches the type of the total.
  const unsigned __int128 one = 1;
  rows.push_back(
      ThresholdRow("total >= 2^31", one << 31, cases, &BoundCase::total));
  rows.push_back(
      ThresholdRow("total >= 2^32", one << 32, cases, &BoundCase::total));
  rows.push_back(
      ThresholdRow("total >= 2^63", one << 63, cases, &BoundCase::total));
  // The type is spelled out because the literal is an int, which would clash with the 64-bit field
  // when the template argument is deduced.
  rows.push_back(ThresholdRow<std::uint64_t>("raw >= 10^9+7", 1000000007, cases,
                                             &BoundCase::raw));
  rows.push_back(ThresholdRow<std::uint64_t>(
      "raw >= 2^31", std::uint64_t{1} << 31, cases, &BoundCase::raw));
  return rows;
}

std::string BoundsTable(const std::vector<BoundRow>& rows) {
  std::vector<std::vector<std::string>> table = {
      {"bound", "from", "wanted", "found", "case", "reached"}};
  for (const BoundRow& row : rows) {
    table.push_back(
        {row.bound, row.source, row.wanted, row.found,
         row.case_number == 0 ? "-" : std::to_string(row.case_number),
         row.reach == Reach::kYes  ? "yes"
         : row.reach == Reach::kNo ? "no"
                                   : "past"});
  }
  return AlignedColumns(table, true);
}

std::vector<std::string> BoundWarnings(const std::vector<BoundRow>& rows,
                                       const Constraints& constraints) {
  std::vector<std::string> warnings;
  for (const BoundRow& row : rows) {
    // Past this line a row is a declared bound that is either missed or overstepped.
    if (row.threshold || !row.declared || row.reach == Reach::kYes) continue;
    const std::string option = DeclaredRange(row.range, constraints);
    if (row.reach == Reach::kPast) {
      warnings.push_back("case " + std::to_string(row.case_number) + "'s " +
                         RangeWord(row.range) + " " + row.found +
                         " is outside " + option);
    } else if (row.case_number == 0) {
      warnings.push_back("no case reaches the " + row.bound + " of " + option +
                         ": no case has values");
    } else {
      // The first word of the bound is reused: "largest count" with 7 found in case 3 ends in "the
      // largest is 7 (case 3)".
      warnings.push_back("no case reaches the " + row.bound + " of " + option +
                         ": the " + row.bound.substr(0, row.bound.find(' ')) +
                         " is " + row.found + " (case " +
                         std::to_string(row.case_number) + ")");
    }
  }
  return warnings;
}

}  // namespace casegen
