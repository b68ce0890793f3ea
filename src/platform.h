#ifndef CASEGEN_PLATFORM_H_
#define CASEGEN_PLATFORM_H_

// The operating-system calls the case files need, one implementation per
// system: platform_posix.cpp and platform_win32.cpp, chosen by the build.
// Internal to the library; nothing here prints or exits.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace casegen {
namespace platform {

// A failed call's reason as the system gives it: errno on POSIX,
// GetLastError() on Windows.
struct SysError {
  unsigned long code = 0;
};

// The system's own text for `error`, one line, without a final full stop.
std::string ErrorText(SysError error);

// A file open for writing: a descriptor on POSIX, a HANDLE on Windows.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// How an exclusive create went: kExists means the name was taken, which the
// caller answers by trying another name.
enum class CreateResult { kCreated, kExists, kFailed };

// Creates `name` for writing, failing if any file, link or directory has
// that name, so that nothing planted under a name is ever written through.
// On Windows the file may be deleted while open, which the interrupt
// handler needs. Sets *file on kCreated and *error on kFailed.
CreateResult CreateExclusive(const char* name, FileHandle* file,
                             SysError* error);

// Writes all of data[0..size), retrying interrupted and short writes.
bool WriteAll(FileHandle file, const char* data, std::size_t size,
              SysError* error);

// Closes `file`; a failure means the data may not have been written.
bool CloseFile(FileHandle file, SysError* error);

// Renames `from` to `to`, replacing a file (not a directory) named `to`.
// Async-signal-safe on POSIX.
bool Rename(const char* from, const char* to, SysError* error);

// Removes the file `name`. Async-signal-safe on POSIX.
bool Remove(const char* name, SysError* error);

// True when `error` says that a name does not exist.
bool IsNotFound(SysError error);

// True when `name` is a directory (not following a final link). A case
// file's name held by a directory must not be set aside or replaced.
bool IsDirectory(const char* name);

// The error a caller reports for a name held by a directory.
SysError DirectoryError();

// Makes `directory` the current directory.
bool ChangeDirectory(const char* directory, SysError* error);

// Lists the names in the current directory, "." and ".." left out.
bool ListDirectory(std::vector<std::string>* names, SysError* error);

// An exclusive hold on the current directory, kept until the object goes
// and released by the system too when the process ends in any way.
enum class LockResult { kLocked, kBusy, kUnsupported };
class DirectoryLock {
 public:
  DirectoryLock() = default;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock();

  // Takes the current directory. kBusy: another holder has it;
  // kUnsupported: the file system cannot lock (nothing is held then).
  // Precondition: nothing is held yet.
  LockResult Lock();

 private:
  std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE on Windows
};

// Where `in` is a non-blocking stream whose last read failed only because
// no input was ready yet: clears the error, waits until input is ready and
// returns true. Returns false for every other read failure.
bool WaitForInput(std::FILE* in);

// The alignment of a large static table whose pages the system may back
// with huge pages: 2 MiB on Linux, where transparent huge pages are; plain
// cache-line alignment elsewhere.
#ifdef __linux__
inline constexpr std::size_t kLargeTableAlignment = std::size_t{1} << 21;
#else
inline constexpr std::size_t kLargeTableAlignment = 64;
#endif

// Asks the system to back the whole huge pages of table[0..size) with huge
// pages where it can, so that touching them takes a few page faults
// instead of one per 4 KiB. Only a hint: nothing changes where it is not
// taken. Precondition: table is aligned to kLargeTableAlignment.
void AdviseLargeTable(void* table, std::size_t size);

// Asks the system to map the pages of memory[0..size) now, in one call,
// rather than at one page fault each as they are first written. Only a
// hint: nothing changes where it is not taken. Precondition: memory is
// page-aligned.
void PrepareMemory(void* memory, std::size_t size);

// The process id, part of temporary names.
long ProcessId();

// Points closed standard descriptors at the null device (standard input
// write-only, so reading a closed one still fails), so that no file the
// process opens later lands on descriptor 0, 1 or 2. Nothing on Windows.
void RepairStandardDescriptors();

// Installs `handler` for every catchable terminating signal that was not
// ignored at start (and, on Windows, the console's close, logoff and
// shutdown events), and ignores SIGXFSZ and SIGPIPE, so that a write past
// the file-size limit fails and a closed standard error cannot end the run.
// The handler runs once; the process then ends as the signal would have
// ended it. On Windows it runs on a thread of its own, while the main
// thread is held out of any step marked by StepGuard.
void InstallInterruptHandler(void (*handler)());

// Marks one step of a commit or undo on the main thread, which an
// interrupt handler running on another thread (Windows) must not see half
// done. Nothing on POSIX, where the handler interrupts the main thread.
class StepGuard {
 public:
  StepGuard();
  ~StepGuard();
  StepGuard(const StepGuard&) = delete;
  StepGuard& operator=(const StepGuard&) = delete;

 private:
  bool held_ = false;
};

}  // namespace platform
}  // namespace casegen

#endif  // CASEGEN_PLATFORM_H_
