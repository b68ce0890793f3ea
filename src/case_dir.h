#ifndef CASEGEN_CASE_DIR_H_
#define CASEGEN_CASE_DIR_H_

// The case directory's life around a run's pairs: entering it, taking it,
// putting right what a killed run left, and the case files of an earlier,
// longer run.

#include <cstdint>
#include <string>
#include <vector>

#include "lock_file.h"
#include "status.h"

namespace casegen {

// Makes `directory` the current directory, where the case files go, and
// the directory that messages show in front of file names.
[[nodiscard]] Status EnterDirectory(const std::string& directory);

// Calls visit(name, context) for each name in the current directory as
// platform::ForEachName does; a listing that fails is an error.
[[nodiscard]] Status ForEachCaseDirectoryName(bool (*visit)(const char* name,
                                                            void* context),
                                              void* context);

// Takes the current directory for this run's case files, held by *lock
// while it lives, and puts right what a killed run left there. Another run
// holding the directory, a lock name that is not a plain file, or a lock
// that fails is an error, and then nothing is touched. Where the file
// system cannot lock, the run goes on without the lock and without
// recovery (nothing then tells a killed run's files from a live one's),
// and a warning says so. Warnings are added to *warnings.
[[nodiscard]] Status TakeCaseDirectory(DirectoryLock* lock,
                                       std::vector<std::string>* warnings);

// Puts back a whole pair for every case a killed run left in mid-commit:
// the old pair, or the new one where both new files were in place. Then
// removes every temporary file of the tool's naming. Acts only on plain
// files whose names parse (names.h); one of the tool's names held by
// anything else is left as it is, with a warning. A file at a case's name
// that the killed run did not put there is kept, with a warning, and the
// old file it stands in place of goes. `record` is the killed
// run's record (empty for none), of one pair or of a batch; it counts only
// for roles of its cases that left no set-aside old file. Reads the directory
// as a stream, holding only the tool's own names. Precondition: the run holds
// the directory.
[[nodiscard]] Status RecoverCaseFiles(std::vector<std::string>* warnings,
                                      const std::string& record = {});

// The case files of the current directory numbered above a run's case
// count: plain files named exactly ".K.in" or ".K.out" (names.h), K above
// the count.
struct StaleCases {
  std::int64_t files = 0;    // found, removed ones included
  std::int64_t removed = 0;  // by RemoveStaleCases
  std::string first;         // the lowest name left, .in before .out
  std::string last;          // the highest name left
};

// Finds the stale case files, reading the directory as a stream; removes
// none. Precondition: the run holds the directory.
[[nodiscard]] Status FindStaleCases(std::int64_t cases, StaleCases* stale);

// Removes the stale case files, reading the directory as a stream. A
// removal that fails ends it with an error naming the file. Precondition:
// the run holds the directory.
[[nodiscard]] Status RemoveStaleCases(std::int64_t cases, StaleCases* stale);

// Puts the current directory's names on the disk: what a run or --add does
// last, once its files are synced and its lock file is gone, before it
// reports success. A failure names the directory as the user gave it.
[[nodiscard]] Status SyncCaseDirectory();

}  // namespace casegen

#endif  // CASEGEN_CASE_DIR_H_
