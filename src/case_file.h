#ifndef CASEGEN_CASE_FILE_H_
#define CASEGEN_CASE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "interrupt.h"
#include "lock_file.h"
#include "names.h"
#include "platform.h"
#include "status.h"

namespace casegen {

// One case's pair of files, .N.in and .N.out, written as a transaction.
// Each file is written as an unnamed file where the system makes them and
// the run holds a lock file of its own (platform::CreateUnnamed), and
// otherwise under a temporary name beside its final name. Only
// once both are complete does Commit set the case's old files aside, put
// the new pair in place and remove what it set aside. A failure at any step
// before the new pair stands whole, an interrupt, or destroying the object
// undoes the steps taken, so that the directory then holds the old pair as
// it was (each old file byte for byte, or absent where it was absent).
// A run killed outright leaves what RecoverCaseFiles (case_dir.h) puts
// right: a pair of unnamed files is in the run's record before its commit
// moves anything (lock_file.h), and unnamed files that were never placed
// go with the process.
//
// The names of the files it writes beside a case file are those of
// names.h. Where an old file is absent, the run's record in the lock file
// says so (one write for the pair) while the run holds a lock file of the
// tool's own, and an absent mark does otherwise. A new file takes the
// permission bits (and, where the system allows, the owner) of the old one it
// replaces. A case name held by a directory, a set-aside name that stands,
// and on Windows a case name held by a read-only file or standing under
// another spelling, are refused before anything is set aside; the Windows
// build never renames or removes a link (platform::Rename).
//
// A pair added to a PairBatch (below) is recorded with the batch's other
// pairs, in one write before the first of them moves anything.
//
// Up to kMostPairsAtOnce CasePairs may exist at once, each written on a
// thread of its own, and the interrupt handler undoes every one from its
// journal (interrupt.h); but one
// commits at a time, the next only once the one before is destroyed.
class CasePair;

// The run's record for several pairs committed one after another, in case
// order and each alone, as a batch of tiny cases is: each pair's names are
// looked at as its commit would look, and one record names every pair
// (lock_file.h), written (and with sync, on the disk) once, before the
// first of them moves anything. A pair whose commit finds an old file gone
// since the look writes the record again. Precondition: the pairs are of
// cases one after another, at most kMostRecordedPairs, and each is
// committed or undone while the batch lives.
class PairBatch {
 public:
  explicit PairBatch(bool sync) : sync_(sync) {}
  PairBatch(const PairBatch&) = delete;
  PairBatch& operator=(const PairBatch&) = delete;

  // Looks at the names of `pair` (both files closed, its commit not begun)
  // and adds it. A failure is the one its commit would meet there, and
  // the pair is not added.
  [[nodiscard]] Status Add(CasePair& pair);
  // Writes the record of the pairs added, where one is needed (an unnamed
  // pair, or an old file absent) and the run keeps one. A failure is the
  // first pair's commit's. Precondition: called once, after the last Add
  // and before the first commit.
  [[nodiscard]] Status Write();

 private:
  friend class CasePair;
  // Writes the record again, the pair at `index` now recorded as `record`.
  [[nodiscard]] Status Rewrite(std::size_t index, const CommitRecord& record);
  [[nodiscard]] Status Keep();

  bool sync_;
  bool needed_ = false;
  std::vector<CommitRecord> records_;
  std::string first_names_;  // the first pair's, for a message
};

class CasePair {
 public:
  // The steps of Commit, in order.
  enum class Step {
    kSetAsideInput,
    kSetAsideAnswer,
    kPlaceInput,
    kPlaceAnswer,
    kRemoveSetAside,
  };
  static constexpr int kSteps = static_cast<int>(Step::kRemoveSetAside) + 1;

  // Precondition: case_number >= 1, and fewer than kMostPairsAtOnce other
  // CasePairs exist. With `sync`, each new file is on the disk before its
  // name is, and so is the run's record before the commit moves anything:
  // a power cut then leaves what a kill would (the file system keeping its
  // name changes in the order they were made, as journaling ones do).
  explicit CasePair(std::int64_t case_number, bool sync = true);
  CasePair(const CasePair&) = delete;
  CasePair& operator=(const CasePair&) = delete;
  // Undoes whatever has not been committed.
  ~CasePair();

  // Creates the temporary file of `which`. Precondition: the input file is
  // created first, and each file once.
  [[nodiscard]] Status Create(CaseRole which);
  [[nodiscard]] Status Write(CaseRole which, const char* data,
                             std::size_t size);
  // Completes the file (on the disk, with sync); a failure here is a failed
  // write. An unnamed file stays open until it is placed, as only its
  // descriptor can name it.
  [[nodiscard]] Status Close(CaseRole which);

  // With sync, leaves each file's wait for the disk from Close to
  // SyncFiles, so that the files of several pairs are written to the disk
  // together. Precondition: called before Create.
  void SyncLater();
  // Where SyncLater was called: returns once both files are on the disk,
  // with Close's failures. Precondition: both files are closed.
  [[nodiscard]] Status SyncFiles();

  // Runs every step. Precondition: both files are closed. On a failure
  // before the new pair stands whole, the old pair is back in place.
  [[nodiscard]] Status Commit() { return CommitSteps(kSteps); }

  // Runs the first `steps` steps of Commit and stops there, as an
  // interrupted commit would; the tests undo from each step this way.
  [[nodiscard]] Status CommitSteps(int steps);

  // Puts the old pair back and removes the temporary files; once the new
  // pair is in place, only removes what was set aside.
  [[nodiscard]] Status Undo();

  const std::string& final_name(CaseRole which) const { return final_[which]; }
  // Empty for an unnamed file.
  const std::string& temp_name(CaseRole which) const { return temp_[which]; }
  bool unnamed() const { return unnamed_; }

 private:
  friend class PairBatch;

  [[nodiscard]] Status Failure(const char* doing, CaseRole which,
                               platform::SysError error) const;
  // The look before anything is set aside: what stands at each final name
  // (old_kind_), refusing what the commit must not move or land on.
  [[nodiscard]] Status LookAtNames();
  // The record of this pair: the absences it holds and, where unnamed, the
  // new files' identities.
  CommitRecord Record() const;
  [[nodiscard]] Status RunStep(Step step);
  // Marks the old file of `which` absent with a file of its own name.
  [[nodiscard]] Status MarkAbsent(CaseRole which);
  // Writes which old files are absent into the run's record, with the new
  // files' identities where they are unnamed.
  [[nodiscard]] Status RecordAbsent();
  // Creates the named temporary file of `which`.
  [[nodiscard]] Status CreateNamed(CaseRole which);
  // The wait of Close for `which`: on the disk, and a named file closed.
  [[nodiscard]] Status Settle(CaseRole which);
  // Gives the unnamed input its temporary name, so that the pair goes on
  // as a named one where the answer cannot be unnamed.
  [[nodiscard]] Status NameUnnamedInput();

  std::int64_t case_number_;
  bool sync_;
  Journal* journal_;  // what the interrupt handler reads of it
  std::string final_[2];
  std::string temp_[2];
  platform::FileHandle file_[2] = {platform::kNoFile, platform::kNoFile};
  // Both files are unnamed, open until each is placed.
  bool unnamed_ = false;
  bool complete_[2] = {false, false};
  bool sync_later_ = false;
  bool settled_[2] = {false, false};  // Close's wait done
  platform::FileIdentity identity_[2];
  bool recorded_[2] = {false, false};  // the absences the record holds
  PairBatch* batch_ = nullptr;         // the batch recording it, if any
  std::size_t batch_index_ = 0;        // its place there
  int steps_done_ = 0;
  bool committing_ = false;  // its commit has begun and not been undone
  // What stood at each final name when the commit began.
  platform::FileKind old_kind_[2] = {platform::FileKind::kOther,
                                     platform::FileKind::kOther};
};

}  // namespace casegen

#endif  // CASEGEN_CASE_FILE_H_
