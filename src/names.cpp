/*
 * Builds the directory names of case files and of the temporary, set-aside and absent-mark files
 * derived from them, and reads such names back. Each derived name is CaseFileName's result with a
 * suffix added, so ParseOwnName works from the end: it strips the suffix, then hands what is left
 * to ParseCaseFile. A separate stored directory affects only the names ShownName makes for
 * messages.
 */
#include "names.h"

#include <cassert>
#include <cstring>
#include <string_view>

#include "numbers.h"
#include "text.h"

namespace casegen {
namespace {

// Indexed by CaseRole, so the order here must follow that enum's values.
constexpr const char* kRoleSuffix[] = {".in", ".out"};
constexpr char kTempSuffix[] = ".tmp";
constexpr char kSetAsideSuffix[] = ".casegen-old";
constexpr char kAbsentSuffix[] = ".casegen-absent";

std::string g_shown_directory;

bool EndsWith(const std::string& text, std::size_t end, const char* suffix,
              std::size_t* start) {
  const std::size_t length = std::strlen(suffix);
  // The length test comes first because end - length is unsigned and would wrap for a short text.
  if (end < length || text.compare(end - length, length, suffix) != 0) {
    return false;
  }
  *start = end - length;
  return true;
}

// Parses text[begin, end) as a decimal with no sign and no leading zero
// (0 itself only where `zero_ok`), within the signed 64-bit range.
bool ParseField(const std::string& text, std::size_t begin, std::size_t end,
                bool zero_ok, std::int64_t* value) {
  if (begin >= end) return false;
  const std::string_view digits(text.data() + begin, end - begin);
  std::int64_t parsed;
  if (ParseDecimal(digits, DecimalForm{}, &parsed) != ParseResult::kOk ||
      (parsed == 0 && !zero_ok)) {
    return false;
  }
  *value = parsed;
  return true;
}

// Parses text[0, end) as a case file's name.
bool ParseCaseFile(const std::string& text, std::size_t end, OwnName* parsed) {
  for (CaseRole role : {kInputFile, kAnswerFile}) {
    std::size_t start;
    if (!EndsWith(text, end, kRoleSuffix[role], &start)) continue;
    // At least one character must stand between the leading dot and the suffix: "..in" gives start
    // 1 and is refused.
    if (start < 2 || text[0] != '.') return false;
    std::int64_t number;
    if (!ParseField(text, 1, start, false, &number)) return false;
    parsed->case_number = number;
    parsed->role = role;
    return true;
  }
  return false;
}

}  // namespace

std::string CaseFileName(std::int64_t case_number, CaseRole role) {
  assert(case_number >= 1);
  return "." + std::to_string(case_number) + kRoleSuffix[role];
}

std::string TempName(std::int64_t case_number, CaseRole role, std::int64_t pid,
                     std::int64_t attempt) {
  assert(pid >= 0 && attempt >= 0);
  return CaseFileName(case_number, role) + "." + std::to_string(pid) + "." +
         std::to_string(attempt) + kTempSuffix;
}

std::string SetAsideName(std::int64_t case_number, CaseRole role) {
  return CaseFileName(case_number, role) + kSetAsideSuffix;
}

std::string AbsentMarkName(std::int64_t case_number, CaseRole role) {
  return CaseFileName(case_number, role) + kAbsentSuffix;
}

// Fills a local result first, so *parsed is unchanged when the name is refused.
bool ParseOwnName(const std::string& name, OwnName* parsed) {
  OwnName result;
  std::size_t start;
  if (EndsWith(name, name.size(), kSetAsideSuffix, &start)) {
    result.kind = NameKind::kSetAside;
    if (!ParseCaseFile(name, start, &result)) return false;
  } else if (EndsWith(name, name.size(), kAbsentSuffix, &start)) {
    result.kind = NameKind::kAbsentMark;
    if (!ParseCaseFile(name, start, &result)) return false;
  } else if (EndsWith(name, name.size(), kTempSuffix, &start)) {
    // F.<pid>.<k>.tmp: the two decimals after the case file's name.
    result.kind = NameKind::kTemp;
    // For ".12.in.345.0.tmp", start is 12, attempt_dot 10 and pid_dot 6, which gives attempt 0,
    // pid 345 and the case file ".12.in". For a bare ".tmp", start - 1 wraps to npos, the search
    // finds the dot at 0, and the next line refuses it.
    const std::size_t attempt_dot = name.rfind('.', start - 1);
    if (attempt_dot == std::string::npos || attempt_dot == 0) return false;
    const std::size_t pid_dot = name.rfind('.', attempt_dot - 1);
    // Zero is accepted for both decimals, as TempName allows it, while a case number of 0 is
    // refused.
    if (pid_dot == std::string::npos ||
        !ParseField(name, attempt_dot + 1, start, true, &result.attempt) ||
        !ParseField(name, pid_dot + 1, attempt_dot, true, &result.pid) ||
        !ParseCaseFile(name, pid_dot, &result)) {
      return false;
    }
  } else {
    result.kind = NameKind::kCaseFile;
    if (!ParseCaseFile(name, name.size(), &result)) return false;
  }
  *parsed = result;
  return true;
}

std::string ShownName(const std::string& name) {
  std::string path = g_shown_directory;
  // With no directory set the name stands alone; "out" and "out/" both give "out/.3.in" for
  // ".3.in".
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  return Escaped(path + name);
}

// No lock guards the string, so this must not overlap a ShownName call on another thread.
void SetShownDirectory(const std::string& directory) {
  g_shown_directory = directory;
}

}  // namespace casegen
