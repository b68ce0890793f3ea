#include "check.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "case_dir.h"
#include "lock_file.h"
#include "names.h"
#include "numbers.h"
#include "params.h"
#include "platform.h"
#include "window.h"

namespace casegen {
namespace {

// Reads a decimal as WriteDecimal writes it at text[*at..): an optional
// minus sign where `signed_ok`, then digits with no leading zero, within
// the signed 64-bit range. Advances *at past it.
bool ReadDecimal(const std::string& text, std::size_t* at, bool signed_ok,
                 std::int64_t* value) {
  std::size_t i = *at;
  const bool negative = signed_ok && i < text.size() && text[i] == '-';
  if (negative) ++i;
  const std::size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits) return false;
  if (negative && text[digits] == '0') return false;  // "-0" is never written
  if (ParseDecimal(std::string_view(text).substr(*at, i - *at),
                   DecimalForm{true, false}, value) != ParseResult::kOk) {
    return false;
  }
  *at = i;
  return true;
}

struct CaseEntry {
  std::int64_t case_number;
  CaseRole role;
  bool operator<(const CaseEntry& other) const {
    return case_number != other.case_number ? case_number < other.case_number
                                            : role < other.role;
  }
};

// What the directory holds of the tool's names: the case files, and what
// an interrupted run left (its temporaries, set-aside files and marks).
struct Listing {
  std::vector<CaseEntry> cases;
  std::vector<std::string> leftovers;
  bool lock_file = false;
};

bool CollectCaseFile(const char* entry, void* context) {
  Listing& listing = *static_cast<Listing*>(context);
  OwnName own;
  if (std::strcmp(entry, kLockName) == 0) {
    listing.lock_file = true;
  } else if (!ParseOwnName(entry, &own)) {
    // Not the tool's.
  } else if (own.kind == NameKind::kCaseFile) {
    listing.cases.push_back({own.case_number, own.role});
  } else {
    listing.leftovers.push_back(entry);
  }
  return true;
}

constexpr char kRepairNote[] =
    ": left by an interrupted run; the next run that writes cases here "
    "puts the directory right";

// The problem line of the case numbers first to last, none of whose files
// stands.
std::string Gap(std::int64_t first, std::int64_t last) {
  if (first == last) {
    return "case " + std::to_string(first) + " is missing: no " +
           ShownName(CaseFileName(first, kInputFile)) + " or " +
           ShownName(CaseFileName(first, kAnswerFile));
  }
  return "cases " + std::to_string(first) + " to " + std::to_string(last) +
         " are missing: no " + ShownName(CaseFileName(first, kInputFile)) +
         " to " + ShownName(CaseFileName(last, kAnswerFile));
}

// Reads the case file `name` whole, or reports in *reason why not.
bool ReadCaseFile(const std::string& name, std::uint64_t largest,
                  std::string* text, std::string* reason) {
  platform::SysError error;
  switch (platform::ReadPlainFile(name.c_str(), largest, text, &error)) {
    case platform::ReadResult::kRead:
      return true;
    case platform::ReadResult::kNotAFile:
      *reason = "not a plain file (a link, a directory or a device): not read";
      return false;
    case platform::ReadResult::kTooLarge:
      *reason = "larger than casegen writes (" + std::to_string(largest) +
                " bytes at most): not read";
      return false;
    case platform::ReadResult::kFailed:
      *reason = "cannot read: " + platform::ErrorText(error);
      return false;
  }
  return false;
}

}  // namespace

CheckObserver::~CheckObserver() = default;
void CheckObserver::Problem(const std::string&) {}
void CheckObserver::Holds(std::int64_t, std::int64_t, std::int64_t) {}

bool ParseInputText(const std::string& text, ParsedInput* parsed,
                    std::string* reason) {
  std::size_t at = 0;
  std::int64_t count, limit;
  if (!ReadDecimal(text, &at, true, &count) || at >= text.size() ||
      text[at] != ' ') {
    *reason = "the header line does not start with the value count";
    return false;
  }
  ++at;
  if (at < text.size() && (text[at] == ' ' || text[at] == '\t')) {
    *reason = "more than one blank after the value count in the header line";
    return false;
  }
  if (!ReadDecimal(text, &at, true, &limit)) {
    *reason = "the header line has no sum limit after the value count";
    return false;
  }
  if (text.compare(at, 2, "\r\n") == 0) {
    at += 2;
  } else if (text.compare(at, 1, "\n") == 0) {
    at += 1;
  } else {
    *reason = "the header line does not end after the sum limit";
    return false;
  }
  if (count > kMaxCount) {
    *reason = CountAboveMax(count);
    return false;
  }
  if (count > 0 && at < text.size() && (text[at] == '\n' || text[at] == '\r')) {
    *reason = "an empty line after the header line";
    return false;
  }
  const std::int64_t n = std::max<std::int64_t>(count, 0);
  std::vector<std::int64_t>& table = parsed->values;
  table.assign(static_cast<std::size_t>(n), 0);
  // Named only when something is wrong: a million values must not build a
  // million messages.
  auto which = [count](std::int64_t k) {
    return "value " + std::to_string(k + 1) + " of " + std::to_string(count);
  };
  for (std::int64_t k = 0; k < n; ++k) {
    std::int64_t value;
    if (at >= text.size()) {
      *reason = "the file ends before " + which(k);
      return false;
    }
    if (!ReadDecimal(text, &at, false, &value) || value < 1) {
      *reason = which(k) + " is not a whole number from 1 to 2^63 - 1";
      return false;
    }
    if (at >= text.size() || text[at] != ' ') {
      *reason = which(k) + " is not followed by one blank";
      return false;
    }
    ++at;
    table[static_cast<std::size_t>(k)] = value;
  }
  if (at != text.size()) {
    *reason = "text after the last value";
    return false;
  }
  parsed->count = count;
  parsed->limit = limit;
  return true;
}

bool CheckInputText(const std::string& text, std::int64_t* values,
                    std::int64_t* answer, std::string* reason) {
  ParsedInput parsed;
  if (!ParseInputText(text, &parsed, reason)) return false;
  const std::int64_t n = static_cast<std::int64_t>(parsed.values.size());
  *values = n;
  *answer = CountStretches(parsed.values.data(), n, parsed.limit);
  return true;
}

namespace {

Status RunIsWriting() {
  return Status::IoError(
      "another run is writing case files in this directory: check again "
      "once it ends");
}

// What one case's check found, told to the observer in case order only
// once the directory is known to have stood still while it was read.
struct Finding {
  std::string problem;  // empty: the case holds
  std::int64_t case_number = 0, values = 0, answer = 0;
};

}  // namespace

Status CheckCaseFiles(CheckObserver* observer, CheckSummary* summary) {
  assert(observer != nullptr);
  *summary = CheckSummary();
  // A run writing meanwhile would show problems that do not exist at rest:
  // a held lock, or a directory changed between the first look and the
  // last, ends the check with one line instead.
  if (DirectoryLockHeld()) return RunIsWriting();
  std::string stamp_before, stamp_after;
  const bool stamped = platform::DirectoryStamp(&stamp_before);
  Listing listing;
  Status listed = ForEachCaseDirectoryName(CollectCaseFile, &listing);
  if (!listed.ok()) return listed;
  std::vector<CaseEntry>& entries = listing.cases;
  std::sort(entries.begin(), entries.end());
  std::sort(listing.leftovers.begin(), listing.leftovers.end());
  std::vector<Finding> findings;
  auto problem = [&](const std::string& message) {
    Finding finding;
    finding.problem = message;
    findings.push_back(std::move(finding));
  };
  // What an interrupted run left explains what is missing below: first.
  if (listing.lock_file && LockFileLeftByARun()) {
    problem(ShownName(kLockName) + kRepairNote);
  }
  for (const std::string& name : listing.leftovers) {
    problem(ShownName(name) + kRepairNote);
  }
  std::int64_t previous = 0;
  for (std::size_t i = 0; i < entries.size();) {
    const std::int64_t number = entries[i].case_number;
    if (number > previous + 1) problem(Gap(previous + 1, number - 1));
    previous = number;
    bool has[2] = {false, false};
    for (; i < entries.size() && entries[i].case_number == number; ++i) {
      has[entries[i].role] = true;
    }
    ++summary->cases;
    const std::string in_name = CaseFileName(number, kInputFile);
    const std::string out_name = CaseFileName(number, kAnswerFile);
    if (!has[kInputFile]) {
      problem(ShownName(out_name) + ": no " + ShownName(in_name));
      continue;
    }
    std::string text, reason;
    std::int64_t values = 0, expected = 0;
    bool read = false, parsed = false;
    try {
      read = ReadCaseFile(in_name, kLargestInputFile, &text, &reason);
      parsed = read && CheckInputText(text, &values, &expected, &reason);
    } catch (const std::bad_alloc&) {
      problem(ShownName(in_name) + ": not enough memory to check it");
      continue;
    }
    if (!read) {
      problem(ShownName(in_name) + ": " + reason);
      continue;
    }
    if (!parsed) {
      problem(ShownName(in_name) + ": not in casegen's format: " + reason);
      continue;
    }
    if (!has[kAnswerFile]) {
      problem(ShownName(in_name) + ": no " + ShownName(out_name));
      continue;
    }
    if (!ReadCaseFile(out_name, kLargestAnswerFile, &text, &reason)) {
      problem(ShownName(out_name) + ": " + reason);
      continue;
    }
    std::size_t at = 0;
    std::int64_t answer;
    if (!ReadDecimal(text, &at, false, &answer) || answer >= kAnswerModulus) {
      problem(ShownName(out_name) +
              ": not in casegen's format: not a bare decimal below " +
              std::to_string(kAnswerModulus));
      continue;
    }
    if (at != text.size()) {
      const bool line_end = text.compare(at, std::string::npos, "\n") == 0 ||
                            text.compare(at, std::string::npos, "\r\n") == 0;
      problem(
          ShownName(out_name) + ": not in casegen's format: " +
          (line_end ? "a line end after the answer" : "text after the answer"));
      continue;
    }
    if (answer != expected) {
      problem(ShownName(out_name) + ": answer " + std::to_string(answer) +
              ", expected " + std::to_string(expected));
      continue;
    }
    Finding holds;
    holds.case_number = number;
    holds.values = values;
    holds.answer = answer;
    findings.push_back(holds);
  }
  if (stamped && (!platform::DirectoryStamp(&stamp_after) ||
                  stamp_after != stamp_before)) {
    return RunIsWriting();
  }
  for (const Finding& finding : findings) {
    if (finding.problem.empty()) {
      observer->Holds(finding.case_number, finding.values, finding.answer);
    } else {
      observer->Problem(finding.problem);
      ++summary->problems;
    }
  }
  return Status();
}

}  // namespace casegen
