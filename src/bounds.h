#ifndef CASEGEN_BOUNDS_H_
#define CASEGEN_BOUNDS_H_

// Which bounds a set reaches: the smallest and largest count, value and
// limit against the declared ranges (or what a case file may hold), and
// the problem's own thresholds, where a wrong program's words wrap.

#include <cstdint>
#include <string>
#include <vector>

#include "constraints.h"

namespace casegen {

// What the bounds need of one case, as the report's reading found it.
struct BoundCase {
  std::int64_t number = 0;
  std::int64_t count = 0;  // as the header says
  std::int64_t limit = 0;
  std::int64_t smallest = 0, largest = 0;  // of its values; 0 where none
  unsigned __int128 total = 0;
  std::uint64_t raw = 0;  // the count of stretches before the modulo
};

enum class Reach {
  kYes,   // a case holds the bound itself (or, for a threshold, passes it)
  kNo,    // every case falls short of it
  kPast,  // a case lies outside the range
};

struct BoundRow {
  std::string bound;             // "largest count", "total >= 2^31"
  std::string wanted;            // the bound, in decimal
  std::string found;             // the extreme the set holds; "-" where none
  std::int64_t case_number = 0;  // the first case holding it; 0 for none
  Reach reach = Reach::kNo;
  // The range a bound belongs to, and whether an option declared it; a
  // threshold belongs to none.
  bool threshold = false;
  Constrained range = Constrained::kCount;
  bool declared = false;
  // Where the bound comes from: where it was declared (RangeSource), "case
  // file" for what a case file may hold, "-" for a threshold.
  std::string source = "-";
};

// The decimal text of a 128-bit number.
std::string Decimal128(unsigned __int128 value);

// The rows for `cases` (in case order) under `constraints`: the smallest
// and largest of each range, then a total of 2^31, 2^32 and 2^63 or more,
// and a raw count of 1000000007 and 2^31 or more, each where a 32-bit or
// 64-bit word of a wrong program, or the modulo, changes what it prints.
std::vector<BoundRow> BoundsReached(const std::vector<BoundCase>& cases,
                                    const Constraints& constraints);

// The rows as a table with a header line.
std::string BoundsTable(const std::vector<BoundRow>& rows);

// One warning for each declared bound that no case reaches, or that a case
// lies outside, naming where it was declared (DeclaredRange) and the case.
std::vector<std::string> BoundWarnings(const std::vector<BoundRow>& rows,
                                       const Constraints& constraints);

}  // namespace casegen

#endif  // CASEGEN_BOUNDS_H_
