#ifndef CASEGEN_NAMES_H_
#define CASEGEN_NAMES_H_

// The one place that builds and parses the names casegen owns in a case
// directory. For case N (a decimal from 1, no sign, no leading zero) and a
// case file F, which is ".N.in" or ".N.out":
//   F                   the case file itself
//   F.<pid>.<k>.tmp     a new F being written by process <pid>, attempt <k>
//   F.casegen-old       the old F, set aside during a commit
//   F.casegen-absent    marks that there was no old F during a commit
//   .casegen-lock       the file whose lock holds the directory for a run
//                       (lock_file.h owns what it holds)
// A name that does not parse as one of these is never the tool's.

#include <cstdint>
#include <string>

namespace casegen {

enum CaseRole { kInputFile = 0, kAnswerFile = 1 };

enum class NameKind { kCaseFile, kTemp, kSetAside, kAbsentMark };

struct OwnName {
  NameKind kind = NameKind::kCaseFile;
  std::int64_t case_number = 0;
  CaseRole role = kInputFile;
  std::int64_t pid = 0;      // kTemp only
  std::int64_t attempt = 0;  // kTemp only
};

inline constexpr char kLockName[] = ".casegen-lock";

// Preconditions: case_number >= 1; pid >= 0 and attempt >= 0.
std::string CaseFileName(std::int64_t case_number, CaseRole role);
std::string TempName(std::int64_t case_number, CaseRole role, std::int64_t pid,
                     std::int64_t attempt);
std::string SetAsideName(std::int64_t case_number, CaseRole role);
std::string AbsentMarkName(std::int64_t case_number, CaseRole role);

// Whether `name` is one of the names above (the lock excepted); if so,
// fills *parsed. The inverse of the builders: a name parses exactly when
// one of them would build it.
bool ParseOwnName(const std::string& name, OwnName* parsed);

// How a message shows a name in the case directory: with the directory as
// the user gave it in front ("out/.1.in" for -C out), control bytes shown
// as \xHH so that no name can garble the line.
std::string ShownName(const std::string& name);

// Sets the directory that ShownName puts in front; empty for the current
// directory, where names are shown alone.
void SetShownDirectory(const std::string& directory);

}  // namespace casegen

#endif  // CASEGEN_NAMES_H_
