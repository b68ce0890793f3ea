#ifndef CASEGEN_LOCK_FILE_H_
#define CASEGEN_LOCK_FILE_H_

// The one place that owns the directory's lock file, kLockName (names.h):
// how a run makes it and takes its lock, what it holds (the mark and the
// run's record), which lock file is the tool's own and which a user's, and
// its removal when the run ends (or, through interrupt.h, is interrupted,
// and kept where KeepLockFile says so). The system calls
// beneath are platform.h's; the Linux and Windows builds take the same
// lock (under wine too), so they exclude each other.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform.h"
#include "status.h"

namespace casegen {

// What a lock file that casegen made holds first, telling it from a
// user's file.
inline constexpr char kLockMark[] = "casegen lock\n";
inline constexpr std::size_t kLockMarkSize = sizeof kLockMark - 1;

// The record a run keeps in its lock file after the mark: of each pair
// whose commit it tells of, the case and which of its old files were
// absent. A killed run's record tells its next run which new files to take
// away, as absent marks do. A pair committed from unnamed files
// (CreateUnnamed) is always recorded, before its commit moves anything,
// with the identities of its two new files: no temporary name then says
// that the commit did not finish, and the identities tell the new files
// from any others. Case 0 is no case.
struct CommitRecord {
  std::int64_t case_number = 0;
  bool absent[2] = {false, false};  // by CaseRole
  bool unnamed = false;
  platform::FileIdentity identity[2];  // by CaseRole, where unnamed
};

// The sizes of one pair's line as FormatCommitRecord writes it: of a pair
// of named temporaries, and of a pair of unnamed files.
inline constexpr std::size_t kNamedRecordSize = 30;
inline constexpr std::size_t kUnnamedRecordSize = 157;
// The most pairs one record names: a batch of pairs committed one after
// another is recorded once, before the first of them moves anything.
inline constexpr std::size_t kMostRecordedPairs = 32;
inline constexpr std::size_t kLargestRecordSize =
    kMostRecordedPairs * kUnnamedRecordSize;

// One pair's line, such as "absent 0000000000000000012 i-\n", or for
// unnamed files the same after "unnamed " with, for each file, its inode
// number, its last write and its size, 20 digits each and a blank before.
// Precondition: case_number >= 0.
std::string FormatCommitRecord(const CommitRecord& record);
// The inverse: false for any text FormatCommitRecord does not write.
bool ParseCommitRecord(const std::string& text, CommitRecord* record);

// The record of several pairs: their lines one after another. Where it
// names more than one, their cases follow one another from 1 up.
// Precondition: 1 to kMostRecordedPairs records, so numbered.
std::string FormatCommitRecords(const std::vector<CommitRecord>& records);
// The inverse: false for any text FormatCommitRecords does not write. One
// pair's line, as the builds before batches wrote it, is a record of one.
bool ParseCommitRecords(const std::string& text,
                        std::vector<CommitRecord>* records);

enum class LockResult {
  kLocked,
  kBusy,         // another holder has it
  kUnsupported,  // the file system cannot lock: nothing is held
  kNoWrite,      // the lock file cannot be created: the directory is
                 // not writable, and no case file can be written either
  kNotAFile,     // the lock name is a link, a directory or another non-file
  kFailed,       // failure() says why
};

// An exclusive hold on the current directory: a lock on the first byte of
// the lock file, kept until the object goes and released by the system too
// when the process ends in any way. At most one exists at a time.
class DirectoryLock {
 public:
  DirectoryLock() = default;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  // Removes a lock file of the tool's own (unless KeepLockFile was
  // called), while still holding the lock, then lets the lock go.
  ~DirectoryLock();

  // Takes the current directory: opens the lock file without following a
  // link, making it (whole with its mark) where absent, never truncating
  // it, and locks it. The file is the tool's own where it holds the mark
  // alone or the mark and a record, and has one name; an empty one left
  // by a run killed before its mark is marked and taken as the tool's own.
  // Only the tool's own is ever written or removed. The caught signals wait
  // meanwhile (POSIX), so that an interrupt never leaves a lock file made
  // here. Precondition: nothing is held yet.
  LockResult Lock();

  // Where Lock returned kFailed: why, naming the lock file.
  Status failure() const;

  // The record found in a lock file of the tool's own when it was taken:
  // what a killed run last wrote there, or empty.
  const std::string& found_record() const { return found_record_; }

 private:
  platform::FileHandle file_ = platform::kNoFile;
  bool own_ = false;
  std::string found_record_;
  platform::SysError error_;
};

// True while a DirectoryLock holds a lock file of the tool's own, where
// WriteLockRecord can keep the run's record.
bool CanWriteLockRecord();

// Writes `records` after the mark in the held lock file, over the record
// before it, in one write; a failure names the lock file. Precondition:
// CanWriteLockRecord(), and `records` as FormatCommitRecords takes them.
Status WriteLockRecord(const std::vector<CommitRecord>& records);
Status WriteLockRecord(const CommitRecord& record);

// Returns once the record last written is on the disk, so that the next
// run finds it after a power cut as after a kill; a failure names the
// lock file. Precondition: CanWriteLockRecord().
Status SyncLockRecord();

// True when a run holds the current directory, asked without taking the
// lock, so that a run starting meanwhile is never turned away.
bool DirectoryLockHeld();

// True when a lock file of the tool's own stands at rest: one a killed
// run left (with perhaps its record).
bool LockFileLeftByARun();

}  // namespace casegen

#endif  // CASEGEN_LOCK_FILE_H_
