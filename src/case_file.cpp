#include "case_file.h"

#include <atomic>
#include <cassert>
#include <csignal>
#include <cstring>
#include <map>
#include <vector>

namespace casegen {
namespace {

using platform::SysError;

constexpr char kOldSuffix[] = ".casegen-old";
constexpr char kAbsentSuffix[] = ".casegen-absent";
constexpr char kTempSuffix[] = ".tmp";

// The names of the pair being written, kept in static storage as well as
// in the CasePair, so that an interrupt handler can undo the pair without
// allocating or locking. A name is complete before the flag that shows it.
constexpr std::size_t kNameSize = 128;
struct Journal {
  char final_name[2][kNameSize];
  char temp_name[2][kNameSize];
  char old_name[2][kNameSize];
  char absent_name[2][kNameSize];
  volatile std::sig_atomic_t temp_used[2];
  // 0: untouched; 1: setting aside has begun; 2: placing the new file has
  // begun. Set before the call it announces.
  volatile std::sig_atomic_t phase[2];
  // How the old file was set aside, once that is done.
  volatile std::sig_atomic_t aside[2];
  volatile std::sig_atomic_t committed;
  volatile std::sig_atomic_t active;
};
constexpr std::sig_atomic_t kAsideUnknown = 0;
constexpr std::sig_atomic_t kAsideOld = 1;
constexpr std::sig_atomic_t kAsideAbsent = 2;
Journal g_journal;

void CopyName(char* slot, const std::string& name) {
  assert(name.size() < kNameSize);
  std::memcpy(slot, name.c_str(), name.size() + 1);
}

void Publish() { std::atomic_signal_fence(std::memory_order_seq_cst); }

// A failure of a call that may meet an absent name, which is no failure.
bool Failed(bool ok, const SysError& error) {
  return !ok && !platform::IsNotFound(error);
}

// The undo itself, from the journal alone: every call is async-signal-safe
// and each one leaves a state that this function, run again from the start
// (by a handler, or by the next run's recovery), still completes. Returns
// the file that could not be put back, or -1.
int UndoJournal(SysError* error) {
  Journal& j = g_journal;
  int failed = -1;
  SysError e;
  if (j.committed) {
    // The new pair stands whole: only the set-aside files are left.
    for (int x = 0; x < 2; ++x) {
      if (j.phase[x] == 0) continue;
      platform::StepGuard guard;
      const bool old_gone = j.aside[x] == kAsideAbsent ||
                            !Failed(platform::Remove(j.old_name[x], &e), e);
      if (old_gone && (j.aside[x] == kAsideOld ||
                       !Failed(platform::Remove(j.absent_name[x], &e), e))) {
        j.phase[x] = 0;
        continue;
      }
      if (failed < 0) {
        failed = x;
        *error = e;
      }
    }
    return failed;
  }
  for (int x = 1; x >= 0; --x) {
    if (j.phase[x] == 0) continue;
    platform::StepGuard guard;
    if (platform::Rename(j.old_name[x], j.final_name[x], &e)) {
      // The old file is back, over the new one if that was in place.
    } else if (!platform::IsNotFound(e) ||
               // Where there was no old file, the new one goes if it was
               // put in place, and only then the mark that says there was
               // none. Never where the old file was set aside: then a
               // missing set-aside name means it is back already (an
               // interrupt can land between the rename back and the phase).
               (j.phase[x] == 2 && j.aside[x] == kAsideAbsent &&
                Failed(platform::Remove(j.final_name[x], &e), e)) ||
               Failed(platform::Remove(j.absent_name[x], &e), e)) {
      // What could not be put back stays for the next run's recovery.
      failed = x;
      *error = e;
      continue;
    }
    j.phase[x] = 0;
  }
  // The temporary files go last: while one is there, recovery knows the
  // commit did not finish and undoes it.
  if (failed < 0) {
    for (int x = 0; x < 2; ++x) {
      if (!j.temp_used[x]) continue;
      platform::StepGuard guard;
      platform::Remove(j.temp_name[x], &e);
      j.temp_used[x] = 0;
    }
  }
  return failed;
}

// Whether `name` ends with `suffix`; if so, *stem is the rest.
bool StripSuffix(const std::string& name, const char* suffix,
                 std::string* stem) {
  const std::size_t length = std::strlen(suffix);
  if (name.size() < length ||
      name.compare(name.size() - length, length, suffix) != 0) {
    return false;
  }
  *stem = name.substr(0, name.size() - length);
  return true;
}

bool AllDigits(const std::string& text, std::size_t begin, std::size_t end) {
  if (begin >= end) return false;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Whether `name` is a case file's name, ".N.in" or ".N.out"; if so, *key is
// ".N" and *which the file.
bool ParseCaseName(const std::string& name, std::string* key,
                   CasePair::Which* which) {
  std::string stem;
  if (StripSuffix(name, ".in", &stem)) {
    *which = CasePair::kInput;
  } else if (StripSuffix(name, ".out", &stem)) {
    *which = CasePair::kAnswer;
  } else {
    return false;
  }
  if (stem.size() < 2 || stem[0] != '.' || !AllDigits(stem, 1, stem.size())) {
    return false;
  }
  *key = stem;
  return true;
}

// Whether `name` is a temporary name, "F.<pid>.<k>.tmp" for a case file F.
bool IsTempName(const std::string& name, std::string* key,
                CasePair::Which* which) {
  std::string stem;
  if (!StripSuffix(name, kTempSuffix, &stem)) return false;
  const std::size_t dot = stem.rfind('.');
  if (dot == std::string::npos || !AllDigits(stem, dot + 1, stem.size())) {
    return false;
  }
  const std::size_t pid_dot = stem.rfind('.', dot - 1);
  if (pid_dot == std::string::npos || !AllDigits(stem, pid_dot + 1, dot)) {
    return false;
  }
  return ParseCaseName(stem.substr(0, pid_dot), key, which);
}

// What a killed run left of one case.
struct Leftovers {
  std::vector<std::string> temps;
  bool old[2] = {false, false};
  bool absent[2] = {false, false};
  std::string final_name[2];
};

Status RecoveryFailure(const char* doing, const std::string& name,
                       const SysError& error) {
  return Status::IoError(
      "cannot " + std::string(doing) + " " + name +
      " left by an interrupted run: " + platform::ErrorText(error));
}

Status RecoverCase(Leftovers& left) {
  SysError e;
  const bool mid_commit =
      left.old[0] || left.old[1] || left.absent[0] || left.absent[1];
  if (mid_commit) {
    // Temporary files outlive every step of a commit until both new files
    // are in place; so with one still here, the old pair goes back.
    const bool undo = !left.temps.empty();
    for (int x = 0; x < 2; ++x) {
      const std::string& name = left.final_name[x];
      const std::string old_name = name + kOldSuffix;
      const std::string absent_name = name + kAbsentSuffix;
      if (left.old[x]) {
        const bool ok =
            undo ? platform::Rename(old_name.c_str(), name.c_str(), &e)
                 : platform::Remove(old_name.c_str(), &e);
        if (Failed(ok, e)) return RecoveryFailure("restore", name, e);
      }
      if (left.absent[x]) {
        if (undo && Failed(platform::Remove(name.c_str(), &e), e)) {
          return RecoveryFailure("remove", name, e);
        }
        if (Failed(platform::Remove(absent_name.c_str(), &e), e)) {
          return RecoveryFailure("remove", absent_name, e);
        }
      }
    }
  }
  for (const std::string& temp : left.temps) {
    if (Failed(platform::Remove(temp.c_str(), &e), e)) {
      return RecoveryFailure("remove", temp, e);
    }
  }
  return Status();
}

}  // namespace

CasePair::CasePair(std::int64_t case_number) {
  assert(case_number >= 1);
  assert(!g_journal.active);
  const std::string number = "." + std::to_string(case_number);
  final_[kInput] = number + ".in";
  final_[kAnswer] = number + ".out";
  Journal& j = g_journal;
  for (int x = 0; x < 2; ++x) {
    CopyName(j.final_name[x], final_[x]);
    CopyName(j.old_name[x], final_[x] + kOldSuffix);
    CopyName(j.absent_name[x], final_[x] + kAbsentSuffix);
    j.temp_used[x] = 0;
    j.phase[x] = 0;
    j.aside[x] = kAsideUnknown;
  }
  j.committed = 0;
  Publish();
  j.active = 1;
}

CasePair::~CasePair() {
  (void)Undo();
  g_journal.active = 0;
}

Status CasePair::Failure(const char* doing, Which which, SysError error) const {
  return Status::IoError("cannot " + std::string(doing) + " " + final_[which] +
                         ": " + platform::ErrorText(error));
}

Status CasePair::Create(Which which) {
  assert(file_[which] == platform::kNoFile && temp_[which].empty());
  assert(which == kInput || !temp_[kInput].empty());
  assert(steps_done_ == 0);
  Journal& j = g_journal;
  const std::string prefix =
      final_[which] + "." + std::to_string(platform::ProcessId()) + ".";
  for (int attempt = 0;; ++attempt) {
    const std::string name = prefix + std::to_string(attempt) + kTempSuffix;
    // The name is in the journal before the file exists, so that no moment
    // has a temporary file that an interrupt would leave behind.
    CopyName(j.temp_name[which], name);
    Publish();
    j.temp_used[which] = 1;
    SysError error;
    switch (platform::CreateExclusive(name.c_str(), &file_[which], &error)) {
      case platform::CreateResult::kCreated:
        temp_[which] = name;
        return Status();
      case platform::CreateResult::kExists:
        // Left by an earlier process with the same id: try the next name.
        j.temp_used[which] = 0;
        if (attempt < 100) continue;
        return Failure("create", which, SysError{});
      case platform::CreateResult::kFailed:
        j.temp_used[which] = 0;
        return Failure("create", which, error);
    }
  }
}

Status CasePair::Write(Which which, const char* data, std::size_t size) {
  assert(file_[which] != platform::kNoFile);
  SysError error;
  if (!platform::WriteAll(file_[which], data, size, &error)) {
    return Failure("write", which, error);
  }
  return Status();
}

Status CasePair::Close(Which which) {
  assert(file_[which] != platform::kNoFile);
  const platform::FileHandle file = file_[which];
  file_[which] = platform::kNoFile;
  SysError error;
  if (!platform::CloseFile(file, &error)) return Failure("write", which, error);
  return Status();
}

Status CasePair::RunStep(Step step) {
  Journal& j = g_journal;
  SysError error;
  switch (step) {
    case Step::kSetAsideInput:
    case Step::kSetAsideAnswer: {
      const Which x = step == Step::kSetAsideInput ? kInput : kAnswer;
      if (step == Step::kSetAsideInput) {
        // A directory under either name would be moved, not replaced:
        // refuse before anything is set aside.
        for (Which y : {kInput, kAnswer}) {
          if (platform::IsDirectory(j.final_name[y])) {
            return Failure("replace", y, platform::DirectoryError());
          }
        }
      }
      platform::StepGuard guard;
      j.phase[x] = 1;
      if (platform::Rename(j.final_name[x], j.old_name[x], &error)) {
        j.aside[x] = kAsideOld;
        return Status();
      }
      if (!platform::IsNotFound(error)) return Failure("replace", x, error);
      platform::FileHandle mark;
      switch (platform::CreateExclusive(j.absent_name[x], &mark, &error)) {
        case platform::CreateResult::kCreated:
          if (!platform::CloseFile(mark, &error)) {
            return Failure("replace", x, error);
          }
          j.aside[x] = kAsideAbsent;
          return Status();
        case platform::CreateResult::kExists:
          j.aside[x] = kAsideAbsent;  // a mark saying the same thing
          return Status();
        case platform::CreateResult::kFailed:
          return Failure("replace", x, error);
      }
      return Status();
    }
    case Step::kPlaceInput:
    case Step::kPlaceAnswer: {
      const Which x = step == Step::kPlaceInput ? kInput : kAnswer;
      platform::StepGuard guard;
      j.phase[x] = 2;
      if (!platform::Rename(j.temp_name[x], j.final_name[x], &error)) {
        return Failure("replace", x, error);
      }
      j.temp_used[x] = 0;
      if (x == kAnswer) j.committed = 1;
      return Status();
    }
    case Step::kRemoveSetAside:
      return Undo();
  }
  return Status();
}

Status CasePair::CommitSteps(int steps) {
  assert(steps >= 0 && steps <= kSteps);
  assert(file_[kInput] == platform::kNoFile &&
         file_[kAnswer] == platform::kNoFile);
  assert(!temp_[kInput].empty() && !temp_[kAnswer].empty());
  for (; steps_done_ < steps; ++steps_done_) {
    Status status = RunStep(static_cast<Step>(steps_done_));
    if (status.ok()) continue;
    if (g_journal.committed) return status;  // the new pair stands whole
    Status undo = Undo();
    if (!undo.ok()) {
      return Status::IoError(status.message() + "; " + undo.message());
    }
    return status;
  }
  return Status();
}

Status CasePair::Undo() {
  for (Which x : {kInput, kAnswer}) {
    if (file_[x] != platform::kNoFile) {
      SysError ignored;
      platform::CloseFile(file_[x], &ignored);
      file_[x] = platform::kNoFile;
    }
  }
  const bool committed = g_journal.committed;
  SysError error;
  const int failed = UndoJournal(&error);
  if (failed < 0) return Status();
  if (committed) {
    return Status::IoError("cannot remove the set-aside old " + final_[failed] +
                           ": " + platform::ErrorText(error));
  }
  return Status::IoError("cannot restore the old " + final_[failed] + ": " +
                         platform::ErrorText(error) +
                         " (the next run in this directory restores it)");
}

void UndoCaseForInterrupt() {
  if (!g_journal.active) return;
  SysError ignored;
  UndoJournal(&ignored);
}

void PrepareProcess() {
  platform::RepairStandardDescriptors();
  platform::InstallInterruptHandler(UndoCaseForInterrupt);
}

Status TakeCaseDirectory(platform::DirectoryLock* lock) {
  switch (lock->Lock()) {
    case platform::LockResult::kBusy:
      return Status::IoError(
          "another run is writing case files in this directory");
    case platform::LockResult::kLocked:
    case platform::LockResult::kUnsupported:
      break;
  }
  return RecoverCaseFiles();
}

Status RecoverCaseFiles() {
  std::vector<std::string> names;
  SysError error;
  if (!platform::ListDirectory(&names, &error)) {
    return Status::IoError("cannot list the case directory: " +
                           platform::ErrorText(error));
  }
  std::map<std::string, Leftovers> cases;
  for (const std::string& name : names) {
    std::string stem, key;
    CasePair::Which which;
    if (IsTempName(name, &key, &which)) {
      cases[key].temps.push_back(name);
    } else if (StripSuffix(name, kOldSuffix, &stem) &&
               ParseCaseName(stem, &key, &which)) {
      cases[key].old[which] = true;
    } else if (StripSuffix(name, kAbsentSuffix, &stem) &&
               ParseCaseName(stem, &key, &which)) {
      cases[key].absent[which] = true;
    } else {
      continue;
    }
    cases[key].final_name[CasePair::kInput] = key + ".in";
    cases[key].final_name[CasePair::kAnswer] = key + ".out";
  }
  for (auto& entry : cases) {
    Status status = RecoverCase(entry.second);
    if (!status.ok()) return status;
  }
  return Status();
}

}  // namespace casegen
