#ifndef CASEGEN_REPORT_H_
#define CASEGEN_REPORT_H_

// --report: each case's facts, and which classic wrong solutions of the
// problem it catches. Each mistake is a small wrong program (the manual
// prints it) simulated here exactly, without undefined behaviour: where the
// program wraps, two's complement is computed on unsigned words.

#include <cstdint>
#include <string>
#include <vector>

#include "case_set.h"
#include "status.h"

namespace casegen {

// The classic mistakes, in the order the report lists them.
enum class Mistake {
  kNoMod,          // the count never reduced
  kCount32,        // the count a signed 32-bit integer, reduced at the end
  kSum32,          // the window sum a signed 32-bit integer
  kValue32,        // values read as "%d" reads them: the low 32 bits
  kStrict,         // < in place of <=
  kSum64,          // the signed 64-bit window sum wraps
  kPrefix64,       // signed 64-bit prefix sums and a binary search
  kUnsignedLimit,  // the limit read as an unsigned 64-bit integer
  kUnguarded,      // the shrinking loop without left < right
  kQuadratic,      // every stretch tried
  kBrute,          // each left end extended until a stretch does not fit
};
inline constexpr int kMistakes = static_cast<int>(Mistake::kBrute) + 1;

// "nomod", "count32", ... as the report and the manual name them.
const char* MistakeName(Mistake mistake);

// The steps past which a program takes too long: about two seconds.
inline constexpr std::uint64_t kTooManySteps = 2000000000;

// What the report says of one case.
struct CaseFacts {
  std::int64_t number = 0;
  std::int64_t count = 0;  // values
  std::int64_t limit = 0;
  std::int64_t smallest = 0, largest = 0;  // 0 where there are no values
  unsigned __int128 total = 0;
  std::uint64_t raw = 0;  // the count before the modulo
  std::int64_t answer = 0;
  std::uint64_t below = 0;  // the stretches whose sum is below the limit
  bool caught[kMistakes] = {};
};

// The facts of a case whose values are `input`'s. With `raw`, its count of
// stretches that fit, known already: input's values then serve some
// simulations as their table and are as they were when it returns.
CaseFacts FactsOf(std::int64_t number, const ParsedInput& input);
CaseFacts FactsOf(std::int64_t number, ParsedInput& input, std::uint64_t raw);
// The facts of a case tallied as it was read (its count as the header
// says, its limit, its count of stretches that fit and its tally), where
// the report needs no table of it (its reading plan's needs_table).
CaseFacts FactsOf(std::int64_t number, std::int64_t count, std::int64_t limit,
                  std::uint64_t raw, const ValueTally& tally);

// The facts of input file `name` as the report reads it, holding at most
// room_values of its values at once (at least 2) where it needs no table,
// which *tallied then tells; false, with *reason, where it does not
// parse. Exposed for the tests.
bool FactsOfFile(std::int64_t number, const std::string& name,
                 std::int64_t room_values, CaseFacts* facts, bool* tallied,
                 std::string* reason);

// The report of the set in the current directory: --check's problems go to
// `observer` and count in *summary; the table of the cases that hold is
// appended to *table, and one warning for each mistake no case catches to
// *warnings. `jobs`: as CheckCaseFiles takes it.
[[nodiscard]] Status ReportCases(CheckObserver* observer, CheckSummary* summary,
                                 std::string* table,
                                 std::vector<std::string>* warnings,
                                 int jobs = 1);

}  // namespace casegen

#endif  // CASEGEN_REPORT_H_
