#ifndef CASEGEN_CHECK_H_
#define CASEGEN_CHECK_H_

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "case_format.h"
#include "params.h"
#include "running_count.h"
#include "status.h"

namespace casegen {

// Told of what a check finds, in case order.
class CheckObserver {
 public:
  virtual ~CheckObserver();
  // Before any file is read: the largest case number of the directory (0
  // where it has no case file).
  virtual void Listed(std::int64_t last_case);
  // Whether Parsed is to be told each case's values. Where it is not, a
  // case is counted as it is read, holding only the values its window may
  // still read (as a generating run holds them), and Parsed is not called.
  virtual bool TakesValues() const;
  // Where it takes none, whether each case is tallied (ValueTally) as it
  // is read, in the same room; Tallied is then told of each case that
  // needs no table, and Parsed of each that does (NeedsTable).
  virtual bool Tallies() const;
  // Whether a case with `limit` whose values so far come to `so_far` needs
  // its whole table after all: the file is then read again whole for
  // Parsed. Asked after the header (with no values) and after each run of
  // values, from the reading threads; what it answers may only turn from
  // false to true as values come.
  virtual bool NeedsTable(std::int64_t limit, const ValueTally& so_far) const;
  // For each input file that parses and was tallied to its end: its value
  // count as the header says, its limit, its exact count and its tally.
  // From the reading threads, as Parsed is.
  virtual void Tallied(std::int64_t case_number, std::int64_t count,
                       std::int64_t limit, std::uint64_t stretches,
                       const ValueTally& tally);
  // While the check reads, for each input file that parses (before its
  // answer file is read): its numbers and the exact number of its
  // stretches that fit. `input` lasts only for the call, and may serve as a
  // table meanwhile if it is as it was when the call returns. In case
  // order where the check runs on one thread; with more, from each of them,
  // for different cases at once and in no set order.
  virtual void Parsed(std::int64_t case_number, ParsedInput& input,
                      std::uint64_t stretches);
  // Once the whole directory is read and stood still meanwhile: one line
  // naming the file and what is wrong with it.
  virtual void Problem(const std::string& message);
  virtual void Holds(std::int64_t case_number, std::int64_t values,
                     std::int64_t answer);
};

struct CheckSummary {
  std::int64_t cases = 0;     // case numbers with any case file
  std::int64_t problems = 0;  // lines given to Problem
};

// Checks every pair of case files in the current directory: each .N.in is
// parsed strictly as casegen writes it (a header line of the count and the
// limit ending in LF or CR LF, then exactly that many values from 1 to
// 2^63 - 1, each followed by one blank, and nothing after), its answer is
// computed again and compared with .N.out. A case file that is a link, a
// directory or larger than casegen ever writes is reported, never followed
// or read past that size. Writes nothing. The status fails only where the
// directory itself cannot be read; each problem goes to the observer.
// Up to `jobs` threads read the cases at once, each holding a table of its
// own; the findings are the same, told in the same order, and only
// Parsed comes from those threads (see CheckObserver).
[[nodiscard]] Status CheckCaseFiles(CheckObserver* observer,
                                    CheckSummary* summary, int jobs = 1);

// Reads the input file `name` and sets *stretches to its exact count as
// CheckCaseFiles does for an observer that takes no values, holding at most
// room_values of them (at least 2) where the check holds CaseStream's
// kSlideValues; else sets *reason. Where the window outgrows half the room
// and not every stretch so far fits, the file is read again over the whole
// table, which *read_again tells. Exposed for the tests.
bool CountInputFile(const std::string& name, std::int64_t room_values,
                    std::uint64_t* stretches, bool* read_again,
                    std::string* reason);

// Reads the input file `name` as CheckCaseFiles does for `observer`, which
// tallies, holding at most room_values values (at least 2): sets
// *stretches, and *tally where every value was tallied as it was read;
// where the file was read into a whole table instead (the window outgrew
// the room, the observer needed the table, or a slip was looked for),
// *read_again says so and *parsed holds its values. Else sets *reason.
// Exposed for the tests.
bool TallyInputFile(const std::string& name, std::int64_t room_values,
                    const CheckObserver& observer, std::uint64_t* stretches,
                    ValueTally* tally, ParsedInput* parsed, bool* read_again,
                    std::string* reason);

// Parses the text of an input file as CheckCaseFiles does; on success sets
// *answer to its count, else sets *reason to what is wrong. Exposed for
// the tests.
bool CheckInputText(const std::string& text, std::int64_t* values,
                    std::int64_t* answer, std::string* reason);

}  // namespace casegen

#endif  // CASEGEN_CHECK_H_
