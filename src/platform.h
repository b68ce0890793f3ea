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

// What tells a file from every other on its file system: its inode number,
// with the time of its last write (in nanoseconds) and its size, which a
// file given the same number after this one went would not share.
struct FileIdentity {
  std::uint64_t inode = 0;
  std::uint64_t written = 0;
  std::uint64_t size = 0;
};

// Creates a file with no name in the current directory for writing, to be
// named by LinkUnnamed once it is whole. False where the system or the
// file system cannot (Linux without O_TMPFILE or /proc; always on
// Windows): once refused, it is not asked again, and a named temporary
// does the job.
bool CreateUnnamed(FileHandle* file);

// Names the unnamed `file` `name`, failing where anything has that name
// (kExists).
CreateResult LinkUnnamed(FileHandle file, const char* name, SysError* error);

// The identity of the unnamed `file` once its last write is done.
bool IdentityOf(FileHandle file, FileIdentity* identity, SysError* error);

// Whether `name` is the plain file of `identity`. On Windows, which makes
// no unnamed file, whether `name` is a plain file: an identity there is
// another system's, and cannot be compared.
bool HoldsFile(const char* name, const FileIdentity& identity);

// Writes all of data[0..size), retrying interrupted and short writes.
bool WriteAll(FileHandle file, const char* data, std::size_t size,
              SysError* error);

// Closes `file`; a failure means the data may not have been written.
bool CloseFile(FileHandle file, SysError* error);

// Returns once what was written to `file` is on the disk, with its size and
// the time of its last write (which a FileIdentity holds), so that a power
// cut after the call cannot take it back. A failure means it may not be.
bool SyncFile(FileHandle file, SysError* error);

// Asks the system to begin writing `file`'s data to the disk and returns
// without waiting, so that the SyncFile calls of many small files that
// follow find their data written together. A hint: it may do nothing.
void StartSync(FileHandle file);

// As SyncFile, for the data and the size alone, which is cheaper where
// only the contents changed (the lock file's record).
bool SyncFileData(FileHandle file, SysError* error);

// Returns once the names in the directory `name` (files made, renamed and
// removed there) are on the disk. Always true on Windows, which cannot
// flush a directory: NTFS logs its name changes itself.
bool SyncDirectory(const char* name, SysError* error);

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

// Where a name that the file system may take for `name` stands under
// another spelling (".1.IN" for ".1.in": Windows compares names without
// case, and wine on a case-sensitive file system finds either), whether or
// not `name` itself stands beside it, sets *other to it and returns true.
// Never on POSIX, where names are compared byte for byte.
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
// link: a link inside is removed as a name, what it leads to is kept. The
// walk goes through directory handles, each opened from its parent's
// without following a link and checked to be the very entry that was
// listed, and removes each entry through its directory's handle, so that a
// directory swapped for a link (or for another directory) while the walk
// goes on never leads it outside the tree: it fails instead. Where wine
// shows a link as what it leads to, the link cannot be removed and the
// walk fails. A `name` that is not a directory is removed as a name.
bool RemoveTree(const char* name, SysError* error);

// Removes, as RemoveTree does, everything in the directory `name` but its
// entry `keep` (everything where `keep` is null); `name` itself must be a
// directory, not a link.
bool ClearDirectory(const char* name, const char* keep, SysError* error);

// Removes the directory `name`, which must be empty.
bool RemoveEmptyDirectory(const char* name, SysError* error);

// The full path of the existing `name`, every link, "." and ".." in it
// resolved, as the system names it.
bool RealPath(const char* name, std::string* path, SysError* error);

// Whether the path `inner` is `outer` or lies inside it, both as RealPath
// gives them (on Windows compared without case).
bool IsSameOrInside(const std::string& inner, const std::string& outer);

// Whether `name` is an empty directory; false where it is anything else
// or cannot be read.
bool IsEmptyDirectory(const char* name);

// Calls visit(name) for each name in the current directory, "." and ".."
// left out, as the listing is read: memory does not grow with the number
// of entries. Stops early, returning true, when visit returns false.
bool ForEachName(bool (*visit)(const char* name, void* context), void* context,
                 SysError* error);

// The lock file's calls (lock_file.h holds the policy they serve).

// How opening the lock file went.
enum class LockOpen {
  kOpened,
  kGone,      // the name went, or is being made or removed: try again
  kDangling,  // the name exists yet cannot be opened, as wine shows a
              // dangling link: try again, a few times
  kNotAFile,  // a link, a directory or a device
  kNoWrite,   // the file cannot be made: the directory is not writable
  kFailed,    // *error says why
};

// Opens the lock file `name` for reading and writing, never following a
// link or truncating the file. Where it is absent, makes it holding `mark`
// (mark[0..size)) before any other process can open it under that name
// where the system allows (Linux: an unnamed file linked in; Windows:
// unshared until the mark is in), and otherwise creates it and then marks
// it (*created tells that case). A mark that cannot be written fails and
// the file goes. `absent` is what the caller saw at the name just before.
LockOpen OpenLockFile(const char* name, const char* mark, std::size_t size,
                      bool absent, FileHandle* file, bool* created,
                      SysError* error);

enum class ByteLock { kLocked, kBusy, kUnsupported, kFailed };

// Locks the first byte of `file` for this process alone, without waiting;
// the system lets it go when the file is closed or the process ends.
ByteLock LockFirstByte(FileHandle file, SysError* error);

// What the held lock file is.
struct LockFileFacts {
  bool plain = false;  // a plain file, and the directory's own, not a
                       // file a link leads to
  bool named = false;  // the name still leads to this very file
  std::uint64_t size = 0;
  std::uint64_t links = 0;  // names the file has
};
bool FactsOf(FileHandle file, const char* name, LockFileFacts* facts);

// Reads exactly data[0..size) at `offset` of `file`.
bool ReadAt(FileHandle file, std::uint64_t offset, char* data,
            std::size_t size);

// Writes data[0..size) at `offset` of `file`. Async-signal-safe on POSIX.
bool WriteAt(FileHandle file, std::uint64_t offset, const char* data,
             std::size_t size, SysError* error);

// Cuts `file` to `size` bytes.
bool Truncate(FileHandle file, std::uint64_t size, SysError* error);

// Removes the file `name`, which `file` holds open and locked, so that no
// other run takes it for the lock after it goes. Async-signal-safe on
// POSIX.
void RemoveHeldFile(const char* name, FileHandle file);

// Whether a run holds the lock file `name`, asked without taking any lock:
// POSIX asks for the lock's holder; Windows, which cannot, whether a
// process has the file open (a run of the other build beside wine does
// not show).
bool LockFileInUse(const char* name);

// Waits about a millisecond, for another run to get on.
void PauseBriefly();

// The error of a lock that kept changing under every attempt.
SysError TryAgainError();

// Where `in` is a non-blocking stream whose last read failed only because
// no input was ready yet: waits until input is ready, clears the error and
// returns true. Returns false for every other read failure, and where the
// wait fails; errno then holds the reason and the error stays set.
bool WaitForInput(std::FILE* in);

// Opens the plain file `name` for reading, never following a link; kRead
// with *file open (CloseFile closes it) and *size its size then, else kNotAFile
// (a link, a directory or a device), kTooLarge (its size is above `largest`) or
// kFailed. The file stays open to a run that renames over it or removes
// it meanwhile.
enum class ReadResult { kRead, kNotAFile, kTooLarge, kFailed };
ReadResult OpenPlainFile(const char* name, std::uint64_t largest,
                         FileHandle* file, std::uint64_t* size,
                         SysError* error);

// Reads up to `size` bytes at the file's position into data[0..*got);
// *got is 0 only at the end.
bool ReadSome(FileHandle file, char* data, std::size_t size, std::size_t* got,
              SysError* error);

// A stamp of the current directory's last change: two equal stamps mean
// that no name was added, removed or renamed in between (as far as the
// file system's timestamps tell). False where it cannot be had.
bool DirectoryStamp(std::string* stamp);

// True when `stream` reads from a plain file, which has an end that comes
// without waiting: not a pipe, a terminal or a device.
bool IsPlainFile(std::FILE* stream);

// True when `stream` is a terminal (on Windows, a console) that a person
// watches.
bool IsTerminal(std::FILE* stream);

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

// Blocks, in the calling thread and while it lives, every signal the
// interrupt handler catches; threads started meanwhile begin with them
// blocked, so that the handler runs on the main thread alone. Nothing on
// Windows, where it runs on a thread of its own.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  // The thread's mask before, as the system holds it.
  alignas(alignof(std::max_align_t)) unsigned char saved_[256];
};

// Marks the calling thread as one that writes case files beside the main
// thread: the interrupt handler waits for a step it has begun (StepGuard)
// to end, and no step begins there after the handler does.
void BecomeWorkerThread();

// Marks one step of a commit or undo, which an interrupt handler must not
// see half done: on Windows, where the handler runs on a thread of its
// own, any thread's step; on POSIX, where the handler interrupts the main
// thread (whose steps leave nothing an undo cannot finish), a worker
// thread's.
class StepGuard {
 public:
  StepGuard();
  ~StepGuard();
  StepGuard(const StepGuard&) = delete;
  StepGuard& operator=(const StepGuard&) = delete;

 private:
  bool held_ = false;
};

// A thread that runs run(context) on a stack of `stack_bytes` of address
// space (at least the system's least), where std::thread reserves the
// system's default (8 MiB under glibc), which a process under an address
// space limit may not have for several threads at once. False where no
// thread was started.
struct Thread {
  std::uintptr_t id = 0;
};
bool StartThread(void (*run)(void*), void* context, std::size_t stack_bytes,
                 Thread* thread);
// Waits for `thread` to end and frees what it held.
void JoinThread(Thread thread);

// The processors the process may run on, by the system's numbers, in
// ascending order: on Windows those of the process's processor group.
// Empty where the system does not tell.
std::vector<int> GivenProcessors();

// The processor the calling thread runs on now, or -1 where the system
// does not tell.
int CurrentProcessor();

// Keeps the calling thread on `processor`, one of GivenProcessors(), from
// now on. False where the system refuses; the thread then runs where it
// did.
bool KeepThreadOn(int processor);

// Loads the shared library `name` (its soname) and what it needs, for a
// library only some runs use, so that the others do not pay for loading
// it; it stays loaded. Null where it cannot be, with the system's reason
// in *reason.
void* OpenLibrary(const char* name, std::string* reason);

// The address of the function `name` in `library`, or null.
void* LibraryFunction(void* library, const char* name);

// SHA-256 from a system library (nettle on POSIX, CNG on Windows), fed in
// parts; a build without one says so (Available) and digests nothing.
class Sha256 {
 public:
  static constexpr std::size_t kDigestSize = 32;
  static bool Available();
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  void Add(const void* data, std::size_t size);
  // The digest of everything added; the object is of no further use.
  void Finish(unsigned char digest[kDigestSize]);

 private:
  void* state_;
};

}  // namespace platform
}  // namespace casegen

#endif  // CASEGEN_PLATFORM_H_
