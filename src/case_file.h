#ifndef CASEGEN_CASE_FILE_H_
#define CASEGEN_CASE_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform.h"
#include "status.h"

namespace casegen {

// One case's pair of files, .N.in and .N.out, written as a transaction.
// Each file is written under a temporary name beside its final name. Only
// once both are complete does Commit set the case's old files aside, put
// the new pair in place and remove what it set aside. A failure at any step
// before the new pair stands whole, an interrupt, or destroying the object
// undoes the steps taken, so that the directory then holds the old pair as
// it was (each old file byte for byte, or absent where it was absent).
// A run killed outright leaves what RecoverCaseFiles puts right.
//
// The names of the tool's own files beside a case file F:
//   F.<pid>.<k>.tmp    a new file being written
//   F.casegen-old      the old F, set aside during a commit
//   F.casegen-absent   marks that there was no old F during a commit
//
// At most one CasePair exists at a time: the interrupt handler undoes it.
class CasePair {
 public:
  enum Which { kInput = 0, kAnswer = 1 };

  // The steps of Commit, in order.
  enum class Step {
    kSetAsideInput,
    kSetAsideAnswer,
    kPlaceInput,
    kPlaceAnswer,
    kRemoveSetAside,
  };
  static constexpr int kSteps = 5;

  // Precondition: case_number >= 1, and no other CasePair exists.
  explicit CasePair(std::int64_t case_number);
  CasePair(const CasePair&) = delete;
  CasePair& operator=(const CasePair&) = delete;
  // Undoes whatever has not been committed.
  ~CasePair();

  // Creates the temporary file of `which`. Precondition: the input file is
  // created first, and each file once.
  [[nodiscard]] Status Create(Which which);
  [[nodiscard]] Status Write(Which which, const char* data, std::size_t size);
  // Completes the temporary file; a failure here is a failed write.
  [[nodiscard]] Status Close(Which which);

  // Runs every step. Precondition: both files are closed. On a failure
  // before the new pair stands whole, the old pair is back in place.
  [[nodiscard]] Status Commit() { return CommitSteps(kSteps); }

  // Runs the first `steps` steps of Commit and stops there, as an
  // interrupted commit would; the tests undo from each step this way.
  [[nodiscard]] Status CommitSteps(int steps);

  // Puts the old pair back and removes the temporary files; once the new
  // pair is in place, only removes what was set aside.
  [[nodiscard]] Status Undo();

  const std::string& final_name(Which which) const { return final_[which]; }
  const std::string& temp_name(Which which) const { return temp_[which]; }

 private:
  [[nodiscard]] Status Failure(const char* doing, Which which,
                               platform::SysError error) const;
  [[nodiscard]] Status RunStep(Step step);

  std::string final_[2];
  std::string temp_[2];
  platform::FileHandle file_[2] = {platform::kNoFile, platform::kNoFile};
  int steps_done_ = 0;
};

// What the interrupt handler runs: undoes the CasePair that exists, if any,
// with calls that are safe in a signal handler. Exposed so that the tests
// can call it as the handler would.
void UndoCaseForInterrupt();

// Prepares the process for writing case files: standard descriptors that
// are closed are pointed at the null device, so that no case file is ever
// opened on them, and every catchable terminating signal undoes the case
// being written before the process ends as the signal would.
void PrepareProcess();

// Takes the current directory for this run's case files, held by *lock
// while it lives, and puts right what a killed run left there. Another run
// holding the directory is an error, and then nothing is touched. Where the
// file system cannot lock, the run goes on without the lock.
[[nodiscard]] Status TakeCaseDirectory(platform::DirectoryLock* lock);

// Puts back a whole pair for every case a killed run left in mid-commit:
// the old pair, or the new one where both new files were in place. Then
// removes every temporary file of the tool's naming. Touches no other name.
// Precondition: the run holds the directory.
[[nodiscard]] Status RecoverCaseFiles();

}  // namespace casegen

#endif  // CASEGEN_CASE_FILE_H_
