#ifndef CASEGEN_CASE_FILE_H_
#define CASEGEN_CASE_FILE_H_

#include <cstddef>
#include <string>

#include "status.h"

namespace casegen {

// One case file under construction. The bytes go to a fresh temporary file
// in the same directory, which takes the final name only on Commit, so a
// failed or interrupted run never leaves a half-written file under a case's
// name, nor damages the file of an earlier run that has it.
class CaseFile {
 public:
  CaseFile() = default;
  CaseFile(const CaseFile&) = delete;
  CaseFile& operator=(const CaseFile&) = delete;
  // Removes the temporary file if it was not committed.
  ~CaseFile() { Discard(); }

  // Creates the temporary file for `final_name`, a name in the current
  // directory. Precondition: no file is open in this object.
  Status Create(const std::string& final_name);
  Status Write(const char* data, std::size_t size);
  // Completes the temporary file; a failure here is a failed write.
  Status Close();
  // Renames the closed temporary file over the final name, replacing any
  // file of that name.
  Status Commit();
  // Closes and removes the temporary file, if any. Safe to call twice.
  void Discard();

  const std::string& final_name() const { return final_name_; }

 private:
  Status Failure(const char* doing, int error) const;

  std::string final_name_;
  std::string temp_name_;
  int fd_ = -1;
  int slot_ = -1;  // the interrupt-cleanup slot that holds temp_name_
};

// Removes `name` unless it is already absent.
Status RemoveIfPresent(const std::string& name);

// Prepares the process for writing case files: standard descriptors that
// are closed are pointed at the null device, so that no case file is ever
// opened on them; SIGINT and SIGTERM, unless ignored at start, remove the
// temporary files of the case being written before the process ends as the
// signal would.
void PrepareProcess();

}  // namespace casegen

#endif  // CASEGEN_CASE_FILE_H_
