#ifndef CASEGEN_PLATFORM_H_
#define CASEGEN_PLATFORM_H_

// The operating-system calls the case files need, one implementation per
// system: platform_posix.cpp and platform_win32.cpp, chosen by the build.
// Internal to the library; nothing here prints or exits.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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
// Never acts through a link: POSIX renames a link itself; Windows, where
// wine would follow one, refuses a link or device at either name.
// Async-signal-safe on POSIX.
bool Rename(const char* from, const char* to, SysError* error);

// Removes the file `name`, as Rename never through a link.
// Async-signal-safe on POSIX.
bool Remove(const char* name, SysError* error);

// True when `error` says that a name does not exist.
bool IsNotFound(SysError error);

// What a name in the directory is, not following a final link. kOther is
// anything but a plain file or directory: a link, a device, a pipe, or a
// name that could not be looked at.
enum class FileKind { kAbsent, kRegular, kDirectory, kOther };
FileKind KindOf(const char* name);

// Where a name that the file system takes for `name` stands under another
// spelling (".1.IN" for ".1.in": Windows compares names without case, and
// wine on a case-sensitive file system finds either), sets *other to it and
// returns true. Never on POSIX, where names are compared byte for byte.
bool OtherSpelling(const char* name, std::string* other);

// True when `name` is a file marked read-only (Windows; never on POSIX,
// where the directory's permissions decide what may be replaced).
bool IsReadOnly(const char* name);

// Gives `file` the permission bits of the plain file `model`, and its owner
// and group where the system lets the process do so. Nothing where `model`
// is not a plain file, and nothing on Windows.
void KeepModeOf(FileHandle file, const char* model);

// The error a caller reports for a name held by a directory.
SysError DirectoryError();

// True when `error` says that the directory allows no removal or rename
// of its entries at all (an append-only or immutable directory): retrying,
// in this run or the next, cannot help.
bool IsRemovalForbidden(SysError error);

// Makes `directory` the current directory.
bool ChangeDirectory(const char* directory, SysError* error);

// The current directory's full path.
bool CurrentDirectory(std::string* path, SysError* error);

// Makes the directory `name`, failing where anything has that name.
bool MakeDirectory(const char* name, SysError* error);

// Renames the directory `from` to `to`, which must be absent or an empty
// directory (replaced then).
bool RenameDirectory(const char* from, const char* to, SysError* error);

// Removes the directory `name` and everything in it, never following a
// link: a link inside is removed as a name, what it leads to is kept.
bool RemoveTree(const char* name, SysError* error);

// Whether `name` is an empty directory; false where it is anything else
// or cannot be read.
bool IsEmptyDirectory(const char* name);

// Calls visit(name) for each name in the current directory, "." and ".."
// left out, as the listing is read: memory does not grow with the number
// of entries. Stops early, returning true, when visit returns false.
bool ForEachName(bool (*visit)(const char* name, void* context), void* context,
                 SysError* error);

// An exclusive hold on the current directory, a lock on one byte of the
// lock file kLockName, kept until the object goes and released by the
// system too when the process ends in any way (a killed run leaves its
// lock file, which the next run takes and removes). The Linux and Windows
// builds take the same lock (under wine too), so they exclude each other.
enum class LockResult {
  kLocked,
  kBusy,         // another holder has it
  kUnsupported,  // the file system cannot lock: nothing is held
  kNoWrite,      // the lock file cannot be created: the directory is
                 // not writable, and no case file can be written either
  kNotAFile,     // the lock name is a link, a directory or another non-file
  kFailed,       // *error says why
};
class DirectoryLock {
 public:
  DirectoryLock() = default;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;
  ~DirectoryLock();

  // Takes the current directory: opens the lock file without following a
  // link (creating it if absent, never truncating it) and locks it. A lock
  // file is removed when released only where it is the tool's own: made
  // by this run, or left by a killed one (it then holds kLockMark).
  // A lock file of the tool's own also holds the run's record (see
  // WriteLockRecord) once one is written. Precondition: nothing is held
  // yet.
  LockResult Lock(SysError* error);

  // The record found in the lock file when it was taken: what a killed run
  // last wrote there, or empty.
  const std::string& found_record() const { return found_record_; }

  // Takes the held lock file for a user's after all (its record is not
  // one the tool writes): it is then neither written nor removed.
  void Disown();

 private:
  std::intptr_t handle_ = -1;  // a descriptor, or a HANDLE on Windows
  bool remove_ = false;        // the lock file is the tool's own
  std::string found_record_;
};

// What an interrupt handler runs before the process ends: removes the lock
// file where the DirectoryLock that holds it would have removed it, while
// the lock is still held, unless KeepLockFile was called. Async-signal-safe
// on POSIX.
void RemoveLockFileForInterrupt();

// What a lock file that casegen made holds, telling it from a user's file.
inline constexpr char kLockMark[] = "casegen lock\n";

// The size of the one record a lock file of the tool's own carries after
// kLockMark. A lock file is the tool's own where it holds the mark alone or
// the mark and a record.
inline constexpr std::size_t kLockRecordSize = 30;

// True while a DirectoryLock holds a lock file of the tool's own, where
// WriteLockRecord can keep the run's record.
bool CanWriteLockRecord();

// Writes `record`, kLockRecordSize bytes, after the mark in the held lock
// file, over the record before it. Precondition: CanWriteLockRecord().
bool WriteLockRecord(const char* record, SysError* error);

// Keeps the held lock file, and the record in it, when the run ends: the
// next run reads the record to put right what this one could not.
// Async-signal-safe.
void KeepLockFile();

// Where `in` is a non-blocking stream whose last read failed only because
// no input was ready yet: waits until input is ready, clears the error and
// returns true. Returns false for every other read failure, and where the
// wait fails; errno then holds the reason and the error stays set.
bool WaitForInput(std::FILE* in);

// Reads the plain file `name` whole into *text, never following a link
// and never reading more than `largest` bytes: a larger file is kTooLarge.
enum class ReadResult { kRead, kNotAFile, kTooLarge, kFailed };
ReadResult ReadPlainFile(const char* name, std::uint64_t largest,
                         std::string* text, SysError* error);

// A stamp of the current directory's last change: two equal stamps mean
// that no name was added, removed or renamed in between (as far as the
// file system's timestamps tell). False where it cannot be had.
bool DirectoryStamp(std::string* stamp);

// True when a run holds the current directory's lock. Asks without taking
// the lock, so that a run starting meanwhile is never turned away; false
// where there is no lock file. (Windows asks whether a process has the
// lock file open, which a run of the other build beside wine does not
// show.)
bool DirectoryLockHeld();

// True when `stream` reads from a plain file, which has an end that comes
// without waiting: not a pipe, a terminal or a device.
bool IsPlainFile(std::FILE* stream);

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

// Writes text[0..size) to standard error as it stands, ignoring failure.
// Async-signal-safe on POSIX; safe on the handler's thread on Windows.
void WriteStandardError(const char* text, std::size_t size);

// The line end of the text that the C runtime writes to standard error.
#ifdef _WIN32
inline constexpr char kTextLineEnd[] = "\r\n";
#else
inline constexpr char kTextLineEnd[] = "\n";
#endif

// The process id, part of temporary names.
long ProcessId();

// Points closed standard descriptors at the null device (standard input
// write-only, so reading a closed one still fails), so that no file the
// process opens later lands on descriptor 0, 1 or 2. Nothing on Windows.
void RepairStandardDescriptors();

// Installs `handler` for every catchable terminating signal that was not
// ignored at start (and, on Windows, Ctrl-C, Ctrl-Break and the console's
// close, logoff and shutdown events), and ignores SIGXFSZ and SIGPIPE, so
// that a write past the file-size limit fails and a closed standard error
// cannot end the run. The handler runs once, however many signals or
// events arrive: those that come while it runs wait for it, and the
// process then ends as the first one would have ended it. On Windows it
// runs on a thread of its own, while the main thread is held out of any
// step marked by StepGuard.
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
