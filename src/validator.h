#ifndef CASEGEN_VALIDATOR_H_
#define CASEGEN_VALIDATOR_H_

// The input validator an export carries: the source of a standalone C++
// program that reads one case on standard input and accepts exactly what
// the export writes within the declared constraints, and where each layout
// wants it.

#include <string>

#include "constraints.h"
#include "status.h"

namespace casegen {

enum class ExportLayout;

// The statuses the program exits with: the input holds, or it does not.
struct ValidatorExits {
  int accept;
  int reject;
};

// The problem package format's input validators: 42 and 43.
inline constexpr ValidatorExits kPackageFormatExits{42, 43};
// testlib's validators, as Polygon runs them: 0, and 3 as testlib's
// failure.
inline constexpr ValidatorExits kTestlibExits{0, 3};

// The program's text. It accepts a header line of the value count and the
// sum limit, separated by one blank and ended by one LF; where the count
// is 1 or more, a line of exactly that many values, one blank between
// them and one LF after the last; nothing after. Each number is written as
// casegen writes it (a minus only before a negative one, no leading zero,
// within the signed 64-bit range) and lies within its range. Anything else
// is rejected with one line on standard error naming what is wrong. It
// builds as C++11 or later with g++, clang and MSVC, on POSIX and Windows
// (standard input read in binary mode).
std::string ValidatorSource(const Constraints& constraints,
                            ValidatorExits exits);

// Where `layout` keeps its input validator inside the export: "" for a
// layout that has none.
std::string ValidatorPath(ExportLayout layout);

// Writes the validator of `layout`, if it has one, under `root` (shown as
// `shown` in messages), making its directories; with `sync`, on the disk
// before it is closed.
[[nodiscard]] Status PlaceValidator(ExportLayout layout,
                                    const Constraints& constraints,
                                    const std::string& root,
                                    const std::string& shown, bool sync);

}  // namespace casegen

#endif  // CASEGEN_VALIDATOR_H_
