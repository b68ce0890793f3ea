#include "interrupt.h"

#include <cassert>
#include <cstring>
#include <string>

#include "digits.h"

namespace casegen {
namespace {

using platform::SysError;

constexpr std::memory_order kPublish = kJournalStore;
constexpr std::memory_order kRead = kJournalLoad;

Journal g_journals[kMostPairsAtOnce];
std::atomic<bool> g_journal_taken[kMostPairsAtOnce];

// For the interrupt's line: the last case of this run that stands whole
// (cases stand in order).
std::atomic<std::int64_t> g_cases_standing{0};

// The run's own lock file, which the handler removes unless it is kept.
std::atomic<platform::FileHandle> g_lock_file{platform::kNoFile};
std::atomic<bool> g_keep_lock_file{false};
static_assert(std::atomic<platform::FileHandle>::is_always_lock_free,
              "read in a signal handler");

void CopyName(char* slot, const std::string& name) {
  assert(name.size() < kJournalNameSize);
  std::memcpy(slot, name.c_str(), name.size() + 1);
}

// A failure of a call that may meet an absent name, which is no failure.
bool Failed(bool ok, const SysError& error) {
  return !ok && !platform::IsNotFound(error);
}

void Note(UndoFailure* failure, const char* doing, const char* name,
          const SysError& error) {
  if (failure->doing != nullptr) return;  // the first one is reported
  failure->doing = doing;
  failure->name = name;
  failure->error = error;
}

}  // namespace

Journal* TakeJournal(std::int64_t case_number) {
  assert(case_number >= 1);
  Journal* journal = nullptr;
  for (int k = 0; k < kMostPairsAtOnce && journal == nullptr; ++k) {
    if (!g_journal_taken[k].exchange(true, std::memory_order_acquire)) {
      journal = &g_journals[k];
    }
  }
  assert(journal != nullptr && "no more pairs at once than journals");
  Journal& j = *journal;
  for (CaseRole x : {kInputFile, kAnswerFile}) {
    CopyName(j.final_name[x], CaseFileName(case_number, x));
    CopyName(j.old_name[x], SetAsideName(case_number, x));
    CopyName(j.absent_name[x], AbsentMarkName(case_number, x));
    j.temp_used[x].store(false, kPublish);
    j.phase[x].store(Journal::kUntouched, kPublish);
    j.aside[x].store(Journal::kAsideUnknown, kPublish);
  }
  j.committed.store(false, kPublish);
  j.case_number.store(case_number, kPublish);
  j.active.store(true, kPublish);  // the names above are complete
  return journal;
}

void ReleaseJournal(Journal* journal) {
  Journal& j = *journal;
  if (j.committed.load(kRead)) {
    g_cases_standing.store(j.case_number.load(kRead), kPublish);
  }
  j.active.store(false, kPublish);
  g_journal_taken[journal - g_journals].store(false, std::memory_order_release);
}

void NoteTemporary(Journal& journal, CaseRole role, const std::string& name) {
  CopyName(journal.temp_name[role], name);
  journal.temp_used[role].store(true, kPublish);  // the name is complete
}

void UndoJournal(Journal& j, UndoFailure* failure) {
  SysError e;
  if (j.committed.load(kRead)) {
    // The new pair stands whole: only the set-aside files are left.
    for (int x = 0; x < 2; ++x) {
      if (j.phase[x].load(kRead) == Journal::kUntouched) continue;
      UndoStep step;
      const int aside = j.aside[x].load(kRead);
      if (aside == Journal::kAsideOld &&
          Failed(platform::Remove(j.old_name[x], &e), e)) {
        Note(failure, "remove the set-aside", j.old_name[x], e);
        continue;
      }
      if (aside == Journal::kAsideMarked &&
          Failed(platform::Remove(j.absent_name[x], &e), e)) {
        Note(failure, "remove the absent mark", j.absent_name[x], e);
        continue;
      }
      j.phase[x].store(Journal::kUntouched, kPublish);
    }
    return;
  }
  bool restored = true;
  for (int x = 1; x >= 0; --x) {
    const int phase = j.phase[x].load(kRead);
    if (phase == Journal::kUntouched) continue;
    UndoStep step;
    const int aside = j.aside[x].load(kRead);
    if (platform::Rename(j.old_name[x], j.final_name[x], &e)) {
      // The old file is back, over the new one if that was in place.
    } else if (!platform::IsNotFound(e)) {
      Note(failure, "restore the old file from", j.old_name[x], e);
      restored = false;
      continue;
    } else if (phase == Journal::kPlacing &&
               (aside == Journal::kAsideMarked ||
                aside == Journal::kAsideRecorded) &&
               Failed(platform::Remove(j.final_name[x], &e), e)) {
      // Where there was no old file, the new one goes if it was put in
      // place, and only then the mark that says there was none. Never
      // where the old file was set aside: then a missing set-aside name
      // means it is back already (an interrupt can land between the
      // rename back and the phase).
      Note(failure, "remove the new", j.final_name[x], e);
      restored = false;
      continue;
    } else if (aside != Journal::kAsideRecorded &&
               Failed(platform::Remove(j.absent_name[x], &e), e)) {
      // Only a recorded absence has no mark; a mark may stand before the
      // aside that tells of it is set.
      Note(failure, "remove the absent mark", j.absent_name[x], e);
      restored = false;
      continue;
    }
    j.phase[x].store(Journal::kUntouched, kPublish);
  }
  // The temporary files go last: while one is there, recovery knows the
  // commit did not finish and undoes it.
  if (!restored) return;
  for (int x = 0; x < 2; ++x) {
    if (!j.temp_used[x].load(kRead)) continue;
    UndoStep step;
    if (Failed(platform::Remove(j.temp_name[x], &e), e)) {
      Note(failure, "remove the temporary", j.temp_name[x], e);
      continue;
    }
    j.temp_used[x].store(false, kPublish);
  }
}

void BecomeWorkerThread() { platform::BecomeWorkerThread(); }

void HoldLockFileForInterrupt(platform::FileHandle file) {
  g_keep_lock_file.store(false);
  g_lock_file.store(file);
}

bool ReleaseLockFileFromInterrupt() {
  return g_lock_file.exchange(platform::kNoFile) != platform::kNoFile &&
         !g_keep_lock_file.load();
}

void KeepLockFile() { g_keep_lock_file.store(true); }

namespace {

// Removes the lock file where its DirectoryLock would have removed it,
// while the lock is still held. Async-signal-safe on POSIX.
void RemoveLockFileForInterrupt() {
  const platform::FileHandle file = g_lock_file.exchange(platform::kNoFile);
  if (file != platform::kNoFile && !g_keep_lock_file.load()) {
    platform::RemoveHeldFile(kLockName, file);
  }
}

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
  undone.standing = g_cases_standing.load(kRead);
  for (Journal& j : g_journals) {
    if (!j.active.load(kRead)) continue;
    const std::int64_t number = j.case_number.load(kRead);
    const bool committed = j.committed.load(kRead);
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

void UndoCaseForInterrupt() {
  (void)UndoEveryPair();
  RemoveLockFileForInterrupt();
}

void PrepareProcess() {
  platform::RepairStandardDescriptors();
  platform::InstallInterruptHandler(OnInterrupt);
}

}  // namespace casegen
