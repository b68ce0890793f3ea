#ifndef CASEGEN_INTERRUPT_H_
#define CASEGEN_INTERRUPT_H_

// What an interrupt does to a run, in one place: the journal that each pair
// being written keeps for the handler, the undo from a journal alone, the
// handler (every pair undone, the run's lock file removed, one line on what
// stands), the threads that write beside the main one, and the process's
// preparation. Beneath it, platform.h installs the handler, blocks the
// signals and marks the steps that the handler must not see half done.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "jobs.h"
#include "names.h"
#include "platform.h"

namespace casegen {

// The room for a name in a journal, its final zero included.
inline constexpr std::size_t kJournalNameSize = 128;

// The journal of one pair being written (CasePair, case_file.h): its names,
// and how far its commit has come, in static storage, so that the handler
// can undo the pair without allocating or locking.
//
// How the handler may read what other threads write here:
// - Every flag is a lock-free atomic, safe to read and write in a signal
//   handler, and no access to one races with another.
// - A name is written before the release store of the flag that makes it
//   count (`active` for the case's names, `temp_used` for a temporary's),
//   and the handler reads the name only after loading that flag with
//   acquire: it never reads a name half written.
// - The other flags change within a step (UndoStep), stored before the
//   call they announce. On POSIX the handler runs on the main thread: a
//   step of that thread's own is interrupted in program order, the compiler
//   keeping a store to an object the call could reach before the call; a
//   worker thread's step the handler waits out, and its acquire load of
//   the count of steps under way, once that is zero, makes every store and
//   call of the worker's steps happen before it reads (platform.h's
//   StepGuard). On Windows the handler's thread takes the step lock for
//   good first, to the same effect.
// - Outside a step a thread changes only `active` and, before it, flags
//   that say there is nothing to undo: a journal whose flags say there is
//   something to undo is not given back once the handler has begun, as its
//   undo waits for a step that never comes.
struct Journal {
  // How far a role's commit has come.
  enum Phase : int {
    kUntouched = 0,
    kSettingAside = 1,  // its old file's rename begun
    kPlacing = 2,       // its new file's placing begun
  };
  // How a role's old file was set aside, once that is done.
  enum Aside : int {
    kAsideUnknown = 0,
    kAsideOld = 1,       // renamed to its set-aside name
    kAsideMarked = 2,    // absent, and so marked by the absent-mark file
    kAsideRecorded = 3,  // absent, and so said by the run's record
  };

  char final_name[2][kJournalNameSize];
  char temp_name[2][kJournalNameSize];
  char old_name[2][kJournalNameSize];
  char absent_name[2][kJournalNameSize];
  std::atomic<bool> temp_used[2];  // the role's temporary may stand
  std::atomic<int> phase[2];       // a Phase
  std::atomic<int> aside[2];       // an Aside
  std::atomic<bool> committed;     // the new pair stands whole
  std::atomic<bool> active;        // the journal is a pair's
  std::atomic<std::int64_t> case_number;
};
// The orders of every store to a journal's flags and every load of them.
inline constexpr std::memory_order kJournalStore = std::memory_order_release;
inline constexpr std::memory_order kJournalLoad = std::memory_order_acquire;
static_assert(std::atomic<bool>::is_always_lock_free &&
                  std::atomic<int>::is_always_lock_free &&
                  std::atomic<std::int64_t>::is_always_lock_free,
              "read in a signal handler");

// Takes a free journal for case `case_number` (>= 1), its names filled in
// and nothing to undo. Precondition: fewer than kMostPairsAtOnce journals
// are taken.
Journal* TakeJournal(std::int64_t case_number);

// Gives `journal` back, once nothing of it is left to undo; a committed
// case then counts as standing for the interrupt's line.
void ReleaseJournal(Journal* journal);

// Gives the temporary file of `role` its name in `journal`, before the
// file is made. Precondition: within an UndoStep.
void NoteTemporary(Journal& journal, CaseRole role, const std::string& name);

// The first step of an undo that failed: what it was doing, to which name.
struct UndoFailure {
  const char* doing = nullptr;  // null: nothing failed
  const char* name = nullptr;
  platform::SysError error;
};

// Undoes the pair of `journal` from the journal alone: puts the old pair
// back and removes the temporary files, or, once the new pair stands
// whole, removes what was set aside. Every call is async-signal-safe, and
// each one leaves a state that this function, run again from the start (by
// the handler, or by the next run's recovery), still completes. Notes in
// *failure the first step that failed.
void UndoJournal(Journal& journal, UndoFailure* failure);

// One step of a commit or undo, which the handler never sees half done.
using UndoStep = platform::StepGuard;

// Held while the threads that write case files beside the main one are
// started, and while the lock file is made: the handler waits meanwhile,
// and on POSIX those threads begin with its signals blocked, so that it
// runs on the main thread alone.
class InterruptsHeld {
 public:
  InterruptsHeld() = default;
  InterruptsHeld(const InterruptsHeld&) = delete;
  InterruptsHeld& operator=(const InterruptsHeld&) = delete;

 private:
  platform::SignalsBlocked blocked_;
};

// Called first on each thread that writes case files beside the main one:
// the handler waits for a step it has begun to end, and no step begins
// there after the handler does.
void BecomeWorkerThread();

// The lock file of the run's own, which the handler removes unless
// KeepLockFile was called: `file` while a DirectoryLock holds one
// (lock_file.h), kNoFile otherwise. Clears what KeepLockFile said.
void HoldLockFileForInterrupt(platform::FileHandle file);

// Takes the lock file away from the handler before its holder removes it
// itself; true where it is to be removed (KeepLockFile was not called).
bool ReleaseLockFileFromInterrupt();

// Keeps the held lock file, and the record in it, when the run ends: the
// next run reads the record to put right what this one could not.
// Async-signal-safe.
void KeepLockFile();

// What the handler runs: undoes every pair that exists and removes the
// run's own lock file, with calls that are safe in a signal handler.
// Exposed so that the tests can call it as the handler would.
void UndoCaseForInterrupt();

// Prepares the process for writing case files: standard descriptors that
// are closed are pointed at the null device, so that no case file is ever
// opened on them, and every catchable terminating signal undoes the case
// being written before the process ends as the signal would, with one line
// such as "casegen: interrupted: case 3 undone, cases 1 to 2 stand".
void PrepareProcess();

}  // namespace casegen

#endif  // CASEGEN_INTERRUPT_H_
