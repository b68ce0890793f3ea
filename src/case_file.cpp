#include "case_file.h"

#include <atomic>
#include <cassert>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "digits.h"

namespace casegen {
namespace {

using platform::SysError;

// The names of a pair being written, kept in static storage as well as in
// the CasePair, so that an interrupt handler can undo the pair without
// allocating or locking. A name is complete before the flag that shows it.
// One journal a pair that exists; at most one of them commits at a time.
constexpr std::size_t kNameSize = 128;

}  // namespace

struct Journal {
  std::atomic<std::int64_t> case_number;
  char final_name[2][kNameSize];
  char temp_name[2][kNameSize];
  char old_name[2][kNameSize];
  char absent_name[2][kNameSize];
  volatile std::sig_atomic_t temp_used[2];
  // A Phase, set before the call it announces.
  volatile std::sig_atomic_t phase[2];
  // How the old file was set aside, once that is done.
  volatile std::sig_atomic_t aside[2];
  volatile std::sig_atomic_t committed;
  volatile std::sig_atomic_t active;
};

namespace {

// How far a role's commit has come.
constexpr std::sig_atomic_t kUntouched = 0;
constexpr std::sig_atomic_t kSettingAside = 1;  // its old file's rename begun
constexpr std::sig_atomic_t kPlacing = 2;       // its new file's rename begun
constexpr std::sig_atomic_t kAsideUnknown = 0;
constexpr std::sig_atomic_t kAsideOld = 1;
// Absent, and so marked by the absent-mark file.
constexpr std::sig_atomic_t kAsideMarked = 2;
// Absent, and so said by the run's record in the lock file.
constexpr std::sig_atomic_t kAsideRecorded = 3;
Journal g_journals[kMostPairsAtOnce];
std::atomic<bool> g_journal_taken[kMostPairsAtOnce];
std::atomic<bool> g_committing{false};  // for the assertions

// For the interrupt's message: the last case of this run that stands whole
// (cases stand in order).
std::atomic<std::int64_t> g_cases_standing{0};
static_assert(std::atomic<std::int64_t>::is_always_lock_free,
              "read in a signal handler");
static_assert(std::atomic<bool>::is_always_lock_free,
              "read in a signal handler");

void CopyName(char* slot, const std::string& name) {
  assert(name.size() < kNameSize);
  std::memcpy(slot, name.c_str(), name.size() + 1);
}

void Publish() { std::atomic_signal_fence(std::memory_order_seq_cst); }

// A failure of a call that may meet an absent name, which is no failure.
bool Failed(bool ok, const SysError& error) {
  return !ok && !platform::IsNotFound(error);
}

// The step of an undo that failed: what it was doing, to which name.
struct UndoFailure {
  const char* doing = nullptr;  // null: nothing failed
  const char* name = nullptr;
  SysError error;
};

void Note(UndoFailure* failure, const char* doing, const char* name,
          const SysError& error) {
  if (failure->doing != nullptr) return;  // the first one is reported
  failure->doing = doing;
  failure->name = name;
  failure->error = error;
}

// The undo itself, from the journal alone: every call is async-signal-safe
// and each one leaves a state that this function, run again from the start
// (by a handler, or by the next run's recovery), still completes. Notes in
// *failure the first step that failed.
void UndoJournal(Journal& j, UndoFailure* failure) {
  SysError e;
  if (j.committed) {
    // The new pair stands whole: only the set-aside files are left.
    for (int x = 0; x < 2; ++x) {
      if (j.phase[x] == kUntouched) continue;
      platform::StepGuard guard;
      if (j.aside[x] == kAsideOld &&
          Failed(platform::Remove(j.old_name[x], &e), e)) {
        Note(failure, "remove the set-aside", j.old_name[x], e);
        continue;
      }
      if (j.aside[x] == kAsideMarked &&
          Failed(platform::Remove(j.absent_name[x], &e), e)) {
        Note(failure, "remove the absent mark", j.absent_name[x], e);
        continue;
      }
      j.phase[x] = kUntouched;
    }
    return;
  }
  bool restored = true;
  for (int x = 1; x >= 0; --x) {
    if (j.phase[x] == kUntouched) continue;
    platform::StepGuard guard;
    if (platform::Rename(j.old_name[x], j.final_name[x], &e)) {
      // The old file is back, over the new one if that was in place.
    } else if (!platform::IsNotFound(e)) {
      Note(failure, "restore the old file from", j.old_name[x], e);
      restored = false;
      continue;
    } else if (j.phase[x] == kPlacing &&
               (j.aside[x] == kAsideMarked || j.aside[x] == kAsideRecorded) &&
               Failed(platform::Remove(j.final_name[x], &e), e)) {
      // Where there was no old file, the new one goes if it was put in
      // place, and only then the mark that says there was none. Never
      // where the old file was set aside: then a missing set-aside name
      // means it is back already (an interrupt can land between the
      // rename back and the phase).
      Note(failure, "remove the new", j.final_name[x], e);
      restored = false;
      continue;
    } else if (j.aside[x] != kAsideRecorded &&
               Failed(platform::Remove(j.absent_name[x], &e), e)) {
      // Only a recorded absence has no mark; a mark may stand before the
      // aside that tells of it is set.
      Note(failure, "remove the absent mark", j.absent_name[x], e);
      restored = false;
      continue;
    }
    j.phase[x] = kUntouched;
  }
  // The temporary files go last: while one is there, recovery knows the
  // commit did not finish and undoes it.
  if (!restored) return;
  for (int x = 0; x < 2; ++x) {
    if (!j.temp_used[x]) continue;
    platform::StepGuard guard;
    if (Failed(platform::Remove(j.temp_name[x], &e), e)) {
      Note(failure, "remove the temporary", j.temp_name[x], e);
      continue;
    }
    j.temp_used[x] = 0;
  }
}

// What a message adds where a file could not be put right: what the user
// can do about it.
std::string LeftForLater(const SysError& error) {
  if (platform::IsRemovalForbidden(error)) {
    return "; the directory forbids removing files: allow it, then run "
           "casegen there again to put the case right";
  }
  return "; the next run in this directory puts it right";
}

}  // namespace

CasePair::CasePair(std::int64_t case_number, bool sync)
    : case_number_(case_number), sync_(sync) {
  assert(case_number >= 1);
  for (int k = 0; k < kMostPairsAtOnce && journal_ == nullptr; ++k) {
    if (!g_journal_taken[k].exchange(true)) journal_ = &g_journals[k];
  }
  assert(journal_ != nullptr && "no more pairs at once than journals");
  Journal& j = *journal_;
  for (CaseRole x : {kInputFile, kAnswerFile}) {
    final_[x] = CaseFileName(case_number, x);
    CopyName(j.final_name[x], final_[x]);
    CopyName(j.old_name[x], SetAsideName(case_number, x));
    CopyName(j.absent_name[x], AbsentMarkName(case_number, x));
    j.temp_used[x] = 0;
    j.phase[x] = kUntouched;
    j.aside[x] = kAsideUnknown;
  }
  j.committed = 0;
  j.case_number.store(case_number, std::memory_order_relaxed);
  Publish();
  j.active = 1;
}

CasePair::~CasePair() {
  (void)Undo();
  Journal& j = *journal_;
  if (j.committed) {
    g_cases_standing.store(case_number_, std::memory_order_relaxed);
  }
  if (committing_) g_committing.store(false);
  j.active = 0;
  Publish();
  g_journal_taken[journal_ - g_journals].store(false);
}

Status CasePair::Failure(const char* doing, CaseRole which,
                         SysError error) const {
  return Status::IoError("cannot " + std::string(doing) + " " +
                         ShownName(final_[which]) + ": " +
                         platform::ErrorText(error));
}

Status CasePair::Create(CaseRole which) {
  assert(file_[which] == platform::kNoFile && !complete_[which]);
  assert(which == kInputFile || complete_[kInputFile]);
  assert(steps_done_ == 0);
  // Unnamed files need the run's record to be recovered from a kill.
  if (which == kInputFile ? CanWriteLockRecord() : unnamed_) {
    if (platform::CreateUnnamed(&file_[which])) {
      unnamed_ = true;
      platform::KeepModeOf(file_[which], final_[which].c_str());
      return Status();
    }
    if (which == kAnswerFile) {
      Status named = NameUnnamedInput();
      if (!named.ok()) return named;
    }
  }
  return CreateNamed(which);
}

Status CasePair::CreateNamed(CaseRole which) {
  Journal& j = *journal_;
  for (std::int64_t attempt = 0;; ++attempt) {
    const std::string name =
        TempName(case_number_, which, platform::ProcessId(), attempt);
    // The name is in the journal before the file exists, so that no moment
    // has a temporary file that an interrupt would leave behind; and the
    // file is made as one step, so that a handler on another thread
    // (Windows) either sees it made or keeps it from being made.
    platform::StepGuard guard;
    CopyName(j.temp_name[which], name);
    Publish();
    j.temp_used[which] = 1;
    SysError error;
    platform::CreateResult made =
        which == kInputFile && unnamed_
            ? platform::LinkUnnamed(file_[which], name.c_str(), &error)
            : platform::CreateExclusive(name.c_str(), &file_[which], &error);
    switch (made) {
      case platform::CreateResult::kCreated:
        temp_[which] = name;
        if (which == kInputFile && unnamed_) return Status();
        platform::KeepModeOf(file_[which], final_[which].c_str());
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

Status CasePair::NameUnnamedInput() {
  assert(unnamed_ && complete_[kInputFile]);
  Status named = CreateNamed(kInputFile);
  unnamed_ = false;
  if (!named.ok()) return named;
  const platform::FileHandle file = file_[kInputFile];
  file_[kInputFile] = platform::kNoFile;
  SysError error;
  if (!platform::CloseFile(file, &error)) {
    return Failure("write", kInputFile, error);
  }
  return Status();
}

Status CasePair::Write(CaseRole which, const char* data, std::size_t size) {
  assert(file_[which] != platform::kNoFile);
  SysError error;
  if (!platform::WriteAll(file_[which], data, size, &error)) {
    return Failure("write", which, error);
  }
  return Status();
}

Status CasePair::Close(CaseRole which) {
  assert(file_[which] != platform::kNoFile && !complete_[which]);
  complete_[which] = true;
  SysError error;
  // On this file's own thread, so that the pairs in flight sync at once.
  if (sync_ && !platform::SyncFile(file_[which], &error)) {
    return Status::IoError("cannot write " + ShownName(final_[which]) +
                           " to the disk: " + platform::ErrorText(error));
  }
  if (unnamed_) {
    // Closed once it is placed; known by its identity meanwhile.
    if (!platform::IdentityOf(file_[which], &identity_[which], &error)) {
      return Failure("write", which, error);
    }
    return Status();
  }
  const platform::FileHandle file = file_[which];
  file_[which] = platform::kNoFile;
  if (!platform::CloseFile(file, &error)) return Failure("write", which, error);
  return Status();
}

Status CasePair::MarkAbsent(CaseRole x) {
  Journal& j = *journal_;
  SysError error;
  platform::FileHandle mark;
  switch (platform::CreateExclusive(j.absent_name[x], &mark, &error)) {
    case platform::CreateResult::kCreated:
      if (!platform::CloseFile(mark, &error)) {
        return Failure("replace", x, error);
      }
      j.aside[x] = kAsideMarked;
      return Status();
    case platform::CreateResult::kExists:
      if (platform::KindOf(j.absent_name[x]) != platform::FileKind::kRegular) {
        return Status::IoError("cannot replace " + ShownName(final_[x]) + ": " +
                               ShownName(j.absent_name[x]) + " is in the way");
      }
      j.aside[x] = kAsideMarked;  // a mark saying the same thing
      return Status();
    case platform::CreateResult::kFailed:
      return Failure("replace", x, error);
  }
  return Status();
}

Status CasePair::RecordAbsent() {
  CommitRecord record;
  record.case_number = case_number_;
  record.unnamed = unnamed_;
  for (CaseRole x : {kInputFile, kAnswerFile}) {
    record.absent[x] = recorded_[x];
    record.identity[x] = identity_[x];
  }
  SysError error;
  const bool written = WriteLockRecord(record, &error);
  if (!written || (sync_ && !SyncLockRecord(&error))) {
    return Status::IoError("cannot replace " + ShownName(final_[kInputFile]) +
                           " and " + ShownName(final_[kAnswerFile]) +
                           ": cannot write " + ShownName(kLockName) +
                           (written ? " to the disk: " : ": ") +
                           platform::ErrorText(error));
  }
  return Status();
}

Status CasePair::RunStep(Step step) {
  Journal& j = *journal_;
  SysError error;
  switch (step) {
    case Step::kSetAsideInput:
    case Step::kSetAsideAnswer: {
      const CaseRole x =
          step == Step::kSetAsideInput ? kInputFile : kAnswerFile;
      if (step == Step::kSetAsideInput) {
        // A directory under either name would be moved, not replaced, and
        // a read-only file could be set aside but not removed: refuse both
        // before anything is set aside.
        for (CaseRole y : {kInputFile, kAnswerFile}) {
          old_kind_[y] = platform::KindOf(j.final_name[y]);
          if (old_kind_[y] == platform::FileKind::kDirectory) {
            return Failure("replace", y, platform::DirectoryError());
          }
          if (platform::IsReadOnly(j.final_name[y])) {
            return Status::IoError("cannot replace " + ShownName(final_[y]) +
                                   ": the file is read-only");
          }
          // Recovery leaves a set-aside name that is not a plain file as
          // it stands; an old file is never renamed over it.
          if (old_kind_[y] != platform::FileKind::kAbsent &&
              platform::KindOf(j.old_name[y]) != platform::FileKind::kAbsent) {
            return Status::IoError("cannot replace " + ShownName(final_[y]) +
                                   ": " + ShownName(j.old_name[y]) +
                                   " is in the way");
          }
          // The new file would land on the other spelling, a file that
          // is not the tool's.
          std::string other;
          if (platform::OtherSpelling(j.final_name[y], &other)) {
            return Status::IoError("cannot replace " + ShownName(final_[y]) +
                                   ": " + ShownName(other) +
                                   " stands under another spelling of "
                                   "that name");
          }
        }
        // No temporary name tells a killed run's next run that this
        // commit did not finish: the record does, before anything moves.
        if (unnamed_) {
          for (CaseRole y : {kInputFile, kAnswerFile}) {
            recorded_[y] = old_kind_[y] == platform::FileKind::kAbsent;
          }
          Status recorded = RecordAbsent();
          if (!recorded.ok()) return recorded;
        }
      }
      platform::StepGuard guard;
      j.phase[x] = kSettingAside;
      // A name found absent by the look above is not renamed aside: the
      // rename could only fail to find it, and it would come no nearer to
      // the placing than the look does.
      const bool seen_absent = old_kind_[x] == platform::FileKind::kAbsent;
      if (!seen_absent &&
          platform::Rename(j.final_name[x], j.old_name[x], &error)) {
        j.aside[x] = kAsideOld;
      } else if (!seen_absent && !platform::IsNotFound(error)) {
        return Failure("replace", x, error);
      } else if (CanWriteLockRecord()) {
        // The run's record says it, in one write for the pair (below).
        j.aside[x] = kAsideRecorded;
      } else {
        Status marked = MarkAbsent(x);
        if (!marked.ok()) return marked;
      }
      if (x != kAnswerFile) return Status();
      // One write for the pair: where the files are unnamed, only if an old
      // file went between the look and its rename.
      bool differs = false;
      for (CaseRole y : {kInputFile, kAnswerFile}) {
        const bool absent = j.aside[y] == kAsideRecorded;
        differs = differs || absent != recorded_[y];
        recorded_[y] = absent;
      }
      if (unnamed_ ? differs
                   : recorded_[kInputFile] || recorded_[kAnswerFile]) {
        return RecordAbsent();
      }
      return Status();
    }
    case Step::kPlaceInput:
    case Step::kPlaceAnswer: {
      const CaseRole x = step == Step::kPlaceInput ? kInputFile : kAnswerFile;
      platform::StepGuard guard;
      j.phase[x] = kPlacing;
      if (unnamed_) {
        // A name that is taken is not this run's: the undo must not take
        // it for the new file.
        switch (platform::LinkUnnamed(file_[x], j.final_name[x], &error)) {
          case platform::CreateResult::kCreated:
            break;
          case platform::CreateResult::kExists:
            j.phase[x] = kSettingAside;
            return Status::IoError("cannot replace " + ShownName(final_[x]) +
                                   ": another file came to that name");
          case platform::CreateResult::kFailed:
            j.phase[x] = kSettingAside;
            return Failure("replace", x, error);
        }
        const platform::FileHandle file = file_[x];
        file_[x] = platform::kNoFile;
        if (!platform::CloseFile(file, &error)) {
          return Failure("write", x, error);
        }
      } else if (!platform::Rename(j.temp_name[x], j.final_name[x], &error)) {
        return Failure("replace", x, error);
      }
      j.temp_used[x] = 0;
      if (x == kAnswerFile) j.committed = 1;
      return Status();
    }
    case Step::kRemoveSetAside:
      return Undo();
  }
  return Status();
}

Status CasePair::CommitSteps(int steps) {
  assert(steps >= 0 && steps <= kSteps);
  assert(complete_[kInputFile] && complete_[kAnswerFile]);
  assert(unnamed_ || (file_[kInputFile] == platform::kNoFile &&
                      file_[kAnswerFile] == platform::kNoFile));
  if (!committing_ && steps > 0) {
    const bool another = g_committing.exchange(true);
    assert(!another && "one pair commits at a time");
    (void)another;
    committing_ = true;
  }
  for (; steps_done_ < steps; ++steps_done_) {
    Status status = RunStep(static_cast<Step>(steps_done_));
    if (status.ok()) continue;
    if (journal_->committed) return status;  // the new pair stands whole
    Status undo = Undo();
    if (!undo.ok()) {
      return Status::IoError(status.message() + "; " + undo.message());
    }
    return status;
  }
  return Status();
}

Status CasePair::Undo() {
  for (CaseRole x : {kInputFile, kAnswerFile}) {
    if (file_[x] != platform::kNoFile) {
      SysError ignored;
      platform::CloseFile(file_[x], &ignored);
      file_[x] = platform::kNoFile;
    }
  }
  const bool committed = journal_->committed;
  UndoFailure failure;
  UndoJournal(*journal_, &failure);
  // Undone before it stood whole: the next pair may commit.
  if (!committed && committing_) {
    committing_ = false;
    g_committing.store(false);
  }
  if (failure.doing == nullptr) return Status();
  // What is left may need the run's record: the next run reads it.
  KeepLockFile();
  std::string message = "cannot " + std::string(failure.doing) + " " +
                        ShownName(failure.name) + ": " +
                        platform::ErrorText(failure.error);
  if (committed) {
    message += "; the new " + ShownName(final_[kInputFile]) + " and " +
               ShownName(final_[kAnswerFile]) + " are in place";
  }
  return Status::IoError(message + LeftForLater(failure.error));
}

namespace {

// What the undo of every pair left: the cases undone (the lowest and
// highest), the last case that stands, and whether an undo failed.
struct Undone {
  std::int64_t lowest = 0, highest = 0;  // 0: none
  std::int64_t standing = 0;             // the last case that stands
  bool failed = false;
};

// Undoes every pair that exists, from the journals alone.
Undone UndoEveryPair() {
  Undone undone;
  undone.standing = g_cases_standing.load(std::memory_order_relaxed);
  for (Journal& j : g_journals) {
    if (!j.active) continue;
    const std::int64_t number = j.case_number.load(std::memory_order_relaxed);
    const bool committed = j.committed;
    UndoFailure failure;
    UndoJournal(j, &failure);
    if (failure.doing != nullptr) undone.failed = true;
    if (committed) {
      undone.standing = number > undone.standing ? number : undone.standing;
    } else {
      if (undone.lowest == 0 || number < undone.lowest) undone.lowest = number;
      if (number > undone.highest) undone.highest = number;
    }
  }
  // What is left may need the run's record: the next run reads it.
  if (undone.failed) KeepLockFile();
  return undone;
}

}  // namespace

void UndoCaseForInterrupt() {
  (void)UndoEveryPair();
  RemoveLockFileForInterrupt();
}

namespace {

// Text built in a signal handler: no allocation, no locale.
struct HandlerText {
  char text[192];
  std::size_t size = 0;

  void Add(const char* part) {
    for (; *part != '\0' && size < sizeof text; ++part) text[size++] = *part;
  }
  // The digits are arithmetic on the stack alone: safe in a handler.
  void Add(std::int64_t number) {
    char digits[kDecimalRoom];
    const char* end = WriteDecimal(digits, number);
    for (const char* p = digits; p < end && size < sizeof text; ++p) {
      text[size++] = *p;
    }
  }
};

// The handler: the undo, then one line on what stands, such as
// "casegen: interrupted: case 3 undone, cases 1 to 2 stand".
void OnInterrupt() {
  const Undone undone = UndoEveryPair();
  RemoveLockFileForInterrupt();

  HandlerText line;
  line.Add("casegen: interrupted: ");
  if (undone.lowest != 0) {
    line.Add(undone.lowest == undone.highest ? "case " : "cases ");
    line.Add(undone.lowest);
    if (undone.highest != undone.lowest) {
      line.Add(" to ");
      line.Add(undone.highest);
    }
    line.Add(!undone.failed ? " undone, "
                            : " not undone (the next run in this directory "
                              "puts it right), ");
  }
  if (undone.standing == 0) {
    line.Add("no case written");
  } else if (undone.standing == 1) {
    line.Add("case 1 stands");
  } else {
    line.Add("cases 1 to ");
    line.Add(undone.standing);
    line.Add(" stand");
  }
  line.Add(platform::kTextLineEnd);
  platform::WriteStandardError(line.text, line.size);
}

}  // namespace

void PrepareProcess() {
  platform::RepairStandardDescriptors();
  platform::InstallInterruptHandler(OnInterrupt);
}

}  // namespace casegen
