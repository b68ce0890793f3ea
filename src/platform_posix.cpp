#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/stat.h>
#ifdef CASEGEN_HAVE_NETTLE
#include <nettle/sha2.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform.h"

namespace casegen {
namespace platform {
namespace {

SysError LastError() { return SysError{static_cast<unsigned long>(errno)}; }

void (*g_handler)() = nullptr;

// The first caught signal, the one the process ends by.
volatile std::sig_atomic_t g_first_signal = 0;

// The worker threads' steps under way, and whether the handler has begun:
// then no worker step begins (StepGuard).
thread_local bool t_worker = false;
std::atomic<int> g_worker_steps{0};
std::atomic<bool> g_steps_stopped{false};
static_assert(std::atomic<int>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "used in a signal handler");

// Lets no worker step begin, and waits for those under way to end: a
// worker thread runs on while the handler interrupts the main thread.
void StopWorkerSteps() {
  g_steps_stopped.store(true);
  while (g_worker_steps.load() != 0) {
  }
}

// The handler stays installed and every signal is blocked while it runs
// (sa_mask), so a second signal, whether the same or another, waits instead
// of ending the process before the undo is done. (With SA_RESETHAND the
// default action would be back from the first delivery, and an identical
// signal arriving just then would kill the process at once.)
extern "C" void OnSignal(int signal_number) {
  if (g_first_signal == 0) {
    g_first_signal = signal_number;
    StopWorkerSteps();
    if (g_handler != nullptr) g_handler();
  }
  // The first signal, back at its default action and let through alone,
  // ends the process here, as it would have without the handler. Process
  // 1 of a PID namespace never receives a signal at its default action
  // from within: it ends itself, with the status a shell reports for a
  // death by that signal, rather than go on with the run.
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(g_first_signal, &action, nullptr);
  raise(g_first_signal);
  sigset_t first;
  sigemptyset(&first);
  sigaddset(&first, g_first_signal);
  sigprocmask(SIG_UNBLOCK, &first, nullptr);
  _exit(128 + g_first_signal);
}

constexpr int kCaughtSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM,
                                  SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};

void CatchUnlessIgnored(int signal_number) {
  struct sigaction old_action;
  if (sigaction(signal_number, nullptr, &old_action) != 0) return;
  if (old_action.sa_handler == SIG_IGN) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigfillset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
}

// Set once the system has refused an unnamed file in this directory's file
// system (or /proc, which names one for linkat, is missing): then none is
// asked for again, and named temporaries do the job.
std::atomic<bool> g_unnamed_refused{false};

// An unnamed file in the current directory, or -1 (errno says why).
int OpenUnnamed(int access) {
  if (g_unnamed_refused.load(std::memory_order_relaxed)) {
    errno = EOPNOTSUPP;
    return -1;
  }
#ifdef O_TMPFILE
  const int fd = open(".", O_TMPFILE | access | O_CLOEXEC, 0666);
  if (fd >= 0) return fd;
#else
  (void)access;
  errno = EOPNOTSUPP;
#endif
  g_unnamed_refused.store(true, std::memory_order_relaxed);
  return -1;
}

// The name under which /proc shows descriptor `fd`, which linkat follows to
// the file itself; linking through AT_EMPTY_PATH would need a privilege.
// Not printf: it would bring its pages of the C library into the run's
// memory.
std::string DescriptorPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

bool LinkDescriptor(int fd, const char* name) {
  return linkat(AT_FDCWD, DescriptorPath(fd).c_str(), AT_FDCWD, name,
                AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace

std::string ErrorText(SysError error) {
  return std::strerror(static_cast<int>(error.code));
}

CreateResult CreateExclusive(const char* name, FileHandle* file,
                             SysError* error) {
  // O_EXCL with O_CREAT also refuses a link, dangling or not, at `name`.
  const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    *file = fd;
    return CreateResult::kCreated;
  }
  if (errno == EEXIST) return CreateResult::kExists;
  *error = LastError();
  return CreateResult::kFailed;
}

bool CreateUnnamed(FileHandle* file) {
  const int fd = OpenUnnamed(O_WRONLY);
  if (fd < 0) return false;
  // Where /proc does not show the descriptor, linkat could not name it.
  static const bool kShown = [fd] {
    struct stat held, shown;
    return fstat(fd, &held) == 0 &&
           stat(DescriptorPath(fd).c_str(), &shown) == 0 &&
           held.st_dev == shown.st_dev && held.st_ino == shown.st_ino;
  }();
  if (!kShown) {
    g_unnamed_refused.store(true, std::memory_order_relaxed);
    close(fd);
    return false;
  }
  *file = fd;
  return true;
}

CreateResult LinkUnnamed(FileHandle file, const char* name, SysError* error) {
  if (LinkDescriptor(static_cast<int>(file), name)) {
    return CreateResult::kCreated;
  }
  if (errno == EEXIST) return CreateResult::kExists;
  *error = LastError();
  return CreateResult::kFailed;
}

namespace {

FileIdentity IdentityIn(const struct stat& info) {
  FileIdentity identity;
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.written =
      static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
      static_cast<std::uint64_t>(info.st_mtim.tv_nsec);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  return identity;
}

}  // namespace

bool IdentityOf(FileHandle file, FileIdentity* identity, SysError* error) {
  struct stat info;
  if (fstat(static_cast<int>(file), &info) != 0) {
    *error = LastError();
    return false;
  }
  *identity = IdentityIn(info);
  return true;
}

bool HoldsFile(const char* name, const FileIdentity& identity) {
  struct stat info;
  if (lstat(name, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  const FileIdentity held = IdentityIn(info);
  return held.inode == identity.inode && held.written == identity.written &&
         held.size == identity.size;
}

bool WriteAll(FileHandle file, const char* data, std::size_t size,
              SysError* error) {
  assert(file != kNoFile);
  while (size > 0) {
    const ssize_t written = write(static_cast<int>(file), data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      *error = LastError();
      return false;
    }
    // A write that takes nothing makes no progress: the device is full.
    if (written == 0) {
      *error = SysError{ENOSPC};
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool CloseFile(FileHandle file, SysError* error) {
  assert(file != kNoFile);
  // The descriptor is gone even when close fails; never retry it.
  if (close(static_cast<int>(file)) == 0) return true;
  *error = LastError();
  return false;
}

bool SyncFile(FileHandle file, SysError* error) {
  int result;
  do {
    result = fsync(static_cast<int>(file));
  } while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  *error = LastError();
  return false;
}

void StartSync(FileHandle file) {
#ifdef __linux__
  (void)sync_file_range(static_cast<int>(file), 0, 0, SYNC_FILE_RANGE_WRITE);
#else
  (void)file;
#endif
}

bool SyncFileData(FileHandle file, SysError* error) {
  int result;
  do {
    result = fdatasync(static_cast<int>(file));
  } while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  *error = LastError();
  return false;
}

bool SyncDirectory(const char* name, SysError* error) {
  const int fd = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    *error = LastError();
    return false;
  }
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  // EINVAL: a file system that keeps no names to flush.
  const bool synced = result == 0 || errno == EINVAL;
  if (!synced) *error = LastError();
  close(fd);
  return synced;
}

bool Rename(const char* from, const char* to, SysError* error) {
  if (rename(from, to) == 0) return true;
  *error = LastError();
  return false;
}

bool Remove(const char* name, SysError* error) {
  if (unlink(name) == 0) return true;
  *error = LastError();
  return false;
}

bool IsNotFound(SysError error) { return error.code == ENOENT; }

FileKind KindOf(const char* name) {
  struct stat info;
  if (lstat(name, &info) != 0) {
    return errno == ENOENT ? FileKind::kAbsent : FileKind::kOther;
  }
  if (S_ISREG(info.st_mode)) return FileKind::kRegular;
  if (S_ISDIR(info.st_mode)) return FileKind::kDirectory;
  return FileKind::kOther;
}

namespace {

// The permission bits a file made with 0666 gets. Read before main, while
// the process has one thread: the umask can only be read by setting it,
// and a file another thread made meanwhile would get no mask at all.
const mode_t g_new_file_mode = [] {
  const mode_t mask = umask(0);
  umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}();

}  // namespace

bool OtherSpelling(const char*, std::string*) { return false; }

bool IsReadOnly(const char*) { return false; }

void KeepModeOf(FileHandle file, const char* model) {
  struct stat info;
  if (lstat(model, &info) != 0 || !S_ISREG(info.st_mode)) return;
  // What a new file gets anyway, read once: the calls below are made only
  // where they change something.
  static const uid_t kUser = geteuid();
  static const gid_t kGroup = getegid();
  const int fd = static_cast<int>(file);
  // The owner first: a change of owner may clear mode bits. Only a
  // privileged process may give a file away; others keep their own.
  bool chowned = false;
  if (info.st_uid != kUser || info.st_gid != kGroup) {
    chowned = fchown(fd, info.st_uid, info.st_gid) == 0;
  }
  if ((info.st_mode & 0777) != g_new_file_mode || chowned) {
    (void)!fchmod(fd, info.st_mode & 0777);
  }
}

SysError DirectoryError() { return SysError{EISDIR}; }

bool IsRemovalForbidden(SysError error) { return error.code == EPERM; }

bool ChangeDirectory(const char* directory, SysError* error) {
  if (chdir(directory) == 0) return true;
  *error = LastError();
  return false;
}

bool CurrentDirectory(std::string* path, SysError* error) {
  std::string buffer(4096, '\0');
  for (;;) {
    if (getcwd(&buffer[0], buffer.size()) != nullptr) {
      buffer.resize(std::strlen(buffer.c_str()));
      *path = buffer;
      return true;
    }
    if (errno != ERANGE) {
      *error = LastError();
      return false;
    }
    buffer.resize(buffer.size() * 2);
  }
}

bool MakeDirectory(const char* name, SysError* error) {
  if (mkdir(name, 0777) == 0) return true;
  *error = LastError();
  return false;
}

bool RenameDirectory(const char* from, const char* to, SysError* error) {
  if (rename(from, to) == 0) return true;
  *error = LastError();
  return false;
}

namespace {

enum class Removal { kRemoved, kGone, kFailed };

bool RemoveEntries(int dir, const char* keep, int* code);

// Removes the entry `name` of the open directory `dir`, a directory with
// all it holds. A directory is entered only through a descriptor opened
// from `dir` without following a link, and only where that descriptor is
// the directory listed a moment before (its device and inode): a name
// swapped for a link fails the open, one swapped for another directory
// fails the comparison.
Removal RemoveEntry(int dir, const char* name, int* code) {
  struct stat listed;
  if (fstatat(dir, name, &listed, AT_SYMLINK_NOFOLLOW) != 0) {
    *code = errno;
    return errno == ENOENT ? Removal::kGone : Removal::kFailed;
  }
  int flags = 0;
  if (S_ISDIR(listed.st_mode)) {
    const int inner = openat(
        dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (inner < 0) {
      *code = errno;
      return Removal::kFailed;
    }
    struct stat opened;
    const bool same = fstat(inner, &opened) == 0 &&
                      opened.st_dev == listed.st_dev &&
                      opened.st_ino == listed.st_ino;
    const bool emptied = same && RemoveEntries(inner, nullptr, code);
    close(inner);
    if (!same) *code = EAGAIN;
    if (!emptied) return Removal::kFailed;
    flags = AT_REMOVEDIR;
  }
  if (unlinkat(dir, name, flags) == 0) return Removal::kRemoved;
  *code = errno;
  return errno == ENOENT ? Removal::kGone : Removal::kFailed;
}

// Removes every entry of the open directory `dir` but `keep`. The listing
// is read again until a reading finds nothing to remove, since entries
// removed while it is read may hide others from it.
bool RemoveEntries(int dir, const char* keep, int* code) {
  const int listing = fcntl(dir, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) {
    *code = errno;
    return false;
  }
  DIR* stream = fdopendir(listing);
  if (stream == nullptr) {
    *code = errno;
    close(listing);
    return false;
  }
  bool ok = true;
  for (bool removed = true; ok && removed;) {
    removed = false;
    rewinddir(stream);
    errno = 0;
    while (const dirent* entry = readdir(stream)) {
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
          (keep != nullptr && std::strcmp(name, keep) == 0)) {
        continue;
      }
      const Removal removal = RemoveEntry(dir, name, code);
      if (removal == Removal::kFailed) {
        ok = false;
        break;
      }
      removed = removed || removal == Removal::kRemoved;
      errno = 0;
    }
    if (ok && errno != 0) {
      *code = errno;
      ok = false;
    }
  }
  closedir(stream);
  return ok;
}

// The directory `name` is in, opened, and the name's last part.
int OpenParent(const char* name, std::string* leaf) {
  const std::string path = name;
  const std::size_t slash = path.find_last_of('/');
  *leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::string parent = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  return open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

bool RemoveTree(const char* name, SysError* error) {
  std::string leaf;
  const int parent = OpenParent(name, &leaf);
  int code = 0;
  struct stat info;
  if (parent < 0) {
    code = errno;
  } else if (fstatat(parent, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    code = errno;
  } else if (RemoveEntry(parent, leaf.c_str(), &code) == Removal::kRemoved) {
    code = 0;
  }
  if (parent >= 0) close(parent);
  if (code == 0) return true;
  *error = SysError{static_cast<unsigned long>(code)};
  return false;
}

bool ClearDirectory(const char* name, const char* keep, SysError* error) {
  const int dir =
      open(name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  int code = dir < 0 ? errno : 0;
  if (dir >= 0) {
    if (RemoveEntries(dir, keep, &code)) code = 0;
    close(dir);
  }
  if (code == 0) return true;
  *error = SysError{static_cast<unsigned long>(code)};
  return false;
}

bool RemoveEmptyDirectory(const char* name, SysError* error) {
  if (rmdir(name) == 0) return true;
  *error = LastError();
  return false;
}

bool RealPath(const char* name, std::string* path, SysError* error) {
  char* const resolved = realpath(name, nullptr);
  if (resolved == nullptr) {
    *error = LastError();
    return false;
  }
  *path = resolved;
  std::free(resolved);
  return true;
}

bool IsSameOrInside(const std::string& inner, const std::string& outer) {
  if (inner.compare(0, outer.size(), outer) != 0) return false;
  return inner.size() == outer.size() || outer == "/" ||
         inner[outer.size()] == '/';
}

bool IsEmptyDirectory(const char* name) {
  struct stat info;
  if (lstat(name, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  DIR* dir = opendir(name);
  if (dir == nullptr) return false;
  bool empty = true;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 &&
        std::strcmp(entry->d_name, "..") != 0) {
      empty = false;
      break;
    }
  }
  closedir(dir);
  return empty;
}

bool ForEachName(bool (*visit)(const char* name, void* context), void* context,
                 SysError* error) {
  DIR* dir = opendir(".");
  if (dir == nullptr) {
    *error = LastError();
    return false;
  }
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
        !visit(name, context)) {
      closedir(dir);
      return true;
    }
    errno = 0;
  }
  const int read_error = errno;
  closedir(dir);
  if (read_error != 0) {
    *error = SysError{static_cast<unsigned long>(read_error)};
    return false;
  }
  return true;
}

namespace {

// Gives a new lock file its mark. Any user who shares the directory may
// lock the file, whatever this run's umask. A mark that cannot be written
// (a full disk, a file-size limit) fails, errno saying why.
bool PrepareNewLockFile(int fd, const char* mark, std::size_t size) {
  (void)!fchmod(fd, 0666);
  ssize_t done;
  do {
    done = write(fd, mark, size);
  } while (done < 0 && errno == EINTR);
  if (done == static_cast<ssize_t>(size)) return true;
  if (done >= 0) errno = ENOSPC;
  return false;
}

// Makes the lock file whole before it has a name, so that no other run
// ever locks it without its mark: an unnamed file, linked in under `name`
// only if that is free. 1: made; 0: the name is taken; -1: the system
// cannot make it this way; -2: the mark could not be written (errno says
// why).
int LinkNewLockFile(const char* name, const char* mark, std::size_t size) {
  const int fd = OpenUnnamed(O_RDWR);
  if (fd < 0) return -1;
  if (!PrepareNewLockFile(fd, mark, size)) {
    const int code = errno;
    close(fd);
    errno = code;
    return -2;
  }
  const bool linked = LinkDescriptor(fd, name);
  const int code = errno;
  close(fd);
  if (linked) return 1;
  if (code == EEXIST) return 0;
  // Made but not linked: the case files would fail the same way.
  g_unnamed_refused.store(true, std::memory_order_relaxed);
  return -1;
}

LockOpen OpenFailure(int code, bool absent, SysError* error) {
  if (code == ENOENT) return LockOpen::kGone;
  if (code == ELOOP || code == EISDIR || code == ENXIO) {
    return LockOpen::kNotAFile;
  }
  if (absent && (code == EACCES || code == EPERM || code == EROFS)) {
    return LockOpen::kNoWrite;
  }
  *error = SysError{static_cast<unsigned long>(code)};
  return LockOpen::kFailed;
}

}  // namespace

LockOpen OpenLockFile(const char* name, const char* mark, std::size_t size,
                      bool absent, FileHandle* file, bool* created,
                      SysError* error) {
  constexpr int kFlags =
      O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  *created = false;
  const int linked = LinkNewLockFile(name, mark, size);
  if (linked == -2) {
    *error = LastError();
    return LockOpen::kFailed;
  }
  if (linked < 0) {
    // Created, then marked: a run that locks the file in between finds it
    // empty, and waits for the mark.
    const int fd = open(name, kFlags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      if (!PrepareNewLockFile(fd, mark, size)) {
        *error = LastError();
        unlink(name);
        close(fd);
        return LockOpen::kFailed;
      }
      *created = true;
      *file = fd;
      return LockOpen::kOpened;
    }
    if (errno != EEXIST) return OpenFailure(errno, absent, error);
  }
  // Opened by name, as any other run opens it, so that the descriptor
  // names the file (an unnamed one's does not).
  const int fd = open(name, kFlags);
  if (fd < 0) return OpenFailure(errno, absent, error);
  *created = linked > 0;
  *file = fd;
  return LockOpen::kOpened;
}

namespace {

// The write lock on byte 0, the byte the Windows build locks with
// LockFileEx (wine takes that lock as a POSIX lock on the same file).
struct flock FirstByteWriteLock() {
  struct flock range;
  std::memset(&range, 0, sizeof range);
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  return range;
}

}  // namespace

ByteLock LockFirstByte(FileHandle file, SysError* error) {
  // An open-file-description lock is the process's own however the file is
  // opened elsewhere; before Linux 3.15 a process lock does the same.
  const int fd = static_cast<int>(file);
  struct flock range = FirstByteWriteLock();
  int result;
#ifdef F_OFD_SETLK
  do {
    result = fcntl(fd, F_OFD_SETLK, &range);
  } while (result != 0 && errno == EINTR);
  if (result != 0 && errno == EINVAL)
#endif
  {
    do {
      result = fcntl(fd, F_SETLK, &range);
    } while (result != 0 && errno == EINTR);
  }
  if (result == 0) return ByteLock::kLocked;
  const int code = errno;
  if (code == EAGAIN || code == EACCES) return ByteLock::kBusy;
  if (code == ENOLCK || code == EOPNOTSUPP || code == ENOSYS) {
    return ByteLock::kUnsupported;
  }
  *error = SysError{static_cast<unsigned long>(code)};
  return ByteLock::kFailed;
}

bool FactsOf(FileHandle file, const char* name, LockFileFacts* facts) {
  struct stat held;
  if (fstat(static_cast<int>(file), &held) != 0) return false;
  struct stat named;
  facts->plain = S_ISREG(held.st_mode);
  facts->named = lstat(name, &named) == 0 && named.st_dev == held.st_dev &&
                 named.st_ino == held.st_ino;
  facts->size = static_cast<std::uint64_t>(held.st_size);
  facts->links = static_cast<std::uint64_t>(held.st_nlink);
  return true;
}

bool ReadAt(FileHandle file, std::uint64_t offset, char* data,
            std::size_t size) {
  return pread(static_cast<int>(file), data, size,
               static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

bool WriteAt(FileHandle file, std::uint64_t offset, const char* data,
             std::size_t size, SysError* error) {
  ssize_t done;
  do {
    done =
        pwrite(static_cast<int>(file), data, size, static_cast<off_t>(offset));
  } while (done < 0 && errno == EINTR);
  if (done == static_cast<ssize_t>(size)) return true;
  // A short write of a few bytes within one page: the disk is full.
  *error = done < 0 ? LastError() : SysError{ENOSPC};
  return false;
}

bool Truncate(FileHandle file, std::uint64_t size, SysError* error) {
  int result;
  do {
    result = ftruncate(static_cast<int>(file), static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  if (result == 0) return true;
  *error = LastError();
  return false;
}

void RemoveHeldFile(const char* name, FileHandle) { unlink(name); }

bool LockFileInUse(const char* name) {
  if (KindOf(name) != FileKind::kRegular) return false;
  const int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock range = FirstByteWriteLock();
  int result = -1;
#ifdef F_OFD_GETLK
  result = fcntl(fd, F_OFD_GETLK, &range);
#endif
  if (result != 0) {
    range = FirstByteWriteLock();
    result = fcntl(fd, F_GETLK, &range);
  }
  close(fd);
  return result == 0 && range.l_type != F_UNLCK;
}

void PauseBriefly() { usleep(1000); }

SysError TryAgainError() { return SysError{EAGAIN}; }

bool WaitForInput(std::FILE* in) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  struct pollfd ready;
  ready.fd = fileno(in);
  ready.events = POLLIN;
  ready.revents = 0;
  int result;
  do {
    result = poll(&ready, 1, -1);
  } while (result < 0 && errno == EINTR);
  if (result < 0) return false;
  std::clearerr(in);
  return true;
}

bool DirectoryStamp(std::string* stamp) {
  struct stat info;
  if (stat(".", &info) != 0) return false;
  *stamp = std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec) + "/" +
           std::to_string(info.st_ctim.tv_sec) + "." +
           std::to_string(info.st_ctim.tv_nsec) + "/" +
           std::to_string(info.st_ino);
  return true;
}

ReadResult OpenPlainFile(const char* name, std::uint64_t largest,
                         FileHandle* file, std::uint64_t* size,
                         SysError* error) {
  struct stat named;
  if (lstat(name, &named) != 0) {
    if (errno == ENOENT) return ReadResult::kNotAFile;
    *error = LastError();
    return ReadResult::kFailed;
  }
  if (!S_ISREG(named.st_mode)) return ReadResult::kNotAFile;
  const int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return ReadResult::kNotAFile;
    *error = LastError();
    return ReadResult::kFailed;
  }
  struct stat info;
  ReadResult result = ReadResult::kRead;
  if (fstat(fd, &info) != 0) {
    *error = LastError();
    result = ReadResult::kFailed;
  } else if (!S_ISREG(info.st_mode)) {
    result = ReadResult::kNotAFile;
  } else if (static_cast<std::uint64_t>(info.st_size) > largest) {
    result = ReadResult::kTooLarge;
  }
  if (result != ReadResult::kRead) {
    close(fd);
    return result;
  }
  *file = fd;
  *size = static_cast<std::uint64_t>(info.st_size);
  return result;
}

bool ReadSome(FileHandle file, char* data, std::size_t size, std::size_t* got,
              SysError* error) {
  for (;;) {
    const ssize_t n = read(static_cast<int>(file), data, size);
    if (n >= 0) {
      *got = static_cast<std::size_t>(n);
      return true;
    }
    if (errno != EINTR) {
      *error = LastError();
      return false;
    }
  }
}

bool IsPlainFile(std::FILE* stream) {
  struct stat info;
  return fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) == 1; }

void AdviseLargeTable(void* table, std::size_t size) {
#ifdef MADV_HUGEPAGE
  // Whole huge pages only: a huge page over the table's end would hold
  // memory the table never uses.
  assert(reinterpret_cast<std::uintptr_t>(table) % kLargeTableAlignment == 0);
  const std::size_t whole = size - size % kLargeTableAlignment;
  if (whole > 0) madvise(table, whole, MADV_HUGEPAGE);
#else
  (void)table;
  (void)size;
#endif
}

void PrepareMemory(void* memory, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  assert(reinterpret_cast<std::uintptr_t>(memory) % 4096 == 0);
  // A kernel before 5.14 refuses the advice, which changes nothing.
  if (size > 0) madvise(memory, size, MADV_POPULATE_WRITE);
#else
  (void)memory;
  (void)size;
#endif
}

// Read once: the tool never forks.
void WriteStandardError(const char* text, std::size_t size) {
  SysError ignored;
  WriteAll(STDERR_FILENO, text, size, &ignored);
}

long ProcessId() {
  static const long kId = static_cast<long>(getpid());
  return kId;
}

void RepairStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDWR);
    if (opened >= 0 && opened != fd) {
      dup2(opened, fd);
      close(opened);
    }
  }
}

void InstallInterruptHandler(void (*handler)()) {
  g_handler = handler;
  for (int signal_number : kCaughtSignals) CatchUnlessIgnored(signal_number);
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

SignalsBlocked::SignalsBlocked() {
  static_assert(sizeof(sigset_t) <= sizeof saved_, "room for the mask");
  sigset_t caught;
  sigemptyset(&caught);
  for (int signal_number : kCaughtSignals) sigaddset(&caught, signal_number);
  pthread_sigmask(SIG_BLOCK, &caught, reinterpret_cast<sigset_t*>(saved_));
}

SignalsBlocked::~SignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<sigset_t*>(saved_), nullptr);
}

void BecomeWorkerThread() { t_worker = true; }

StepGuard::StepGuard() {
  if (!t_worker) return;
  g_worker_steps.fetch_add(1);
  if (g_steps_stopped.load()) {
    // The handler is undoing the run and ends the process: this thread,
    // whose signals are blocked, waits for that.
    g_worker_steps.fetch_sub(1);
    for (;;) pause();
  }
  held_ = true;
}

StepGuard::~StepGuard() {
  if (held_) g_worker_steps.fetch_sub(1);
}

namespace {

struct ThreadStart {
  void (*run)(void*);
  void* context;
};

void* RunThread(void* start) {
  const ThreadStart what = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  what.run(what.context);
  return nullptr;
}

}  // namespace

bool StartThread(void (*run)(void*), void* context, std::size_t stack_bytes,
                 Thread* thread) {
  static_assert(sizeof(pthread_t) <= sizeof thread->id, "an id holds it");
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  const auto least = static_cast<std::size_t>(PTHREAD_STACK_MIN);
  bool started =
      pthread_attr_setstacksize(&attributes, std::max(stack_bytes, least)) == 0;
  auto* start =
      started ? new (std::nothrow) ThreadStart{run, context} : nullptr;
  pthread_t id;
  started = start != nullptr &&
            pthread_create(&id, &attributes, RunThread, start) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    delete start;
    return false;
  }
  thread->id = 0;
  std::memcpy(&thread->id, &id, sizeof id);
  return true;
}

void JoinThread(Thread thread) {
  pthread_t id;
  std::memcpy(&id, &thread.id, sizeof id);
  pthread_join(id, nullptr);
}

#ifdef __linux__

std::vector<int> GivenProcessors() {
  std::vector<int> processors;
  cpu_set_t given;
  CPU_ZERO(&given);
  // A machine of more processors than a cpu_set_t holds fails here, and
  // its threads are left where the system puts them.
  if (sched_getaffinity(0, sizeof given, &given) != 0) return processors;
  for (std::size_t processor = 0; processor < CPU_SETSIZE; ++processor) {
    if (CPU_ISSET(processor, &given)) {
      processors.push_back(static_cast<int>(processor));
    }
  }
  return processors;
}

int CurrentProcessor() { return sched_getcpu(); }

bool KeepThreadOn(int processor) {
  if (processor < 0 || processor >= CPU_SETSIZE) return false;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(static_cast<std::size_t>(processor), &one);
  return pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
}

#else

std::vector<int> GivenProcessors() { return {}; }
int CurrentProcessor() { return -1; }
bool KeepThreadOn(int) { return false; }

#endif

void* OpenLibrary(const char* name, std::string* reason) {
  void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) *reason = dlerror();
  return library;
}

void* LibraryFunction(void* library, const char* name) {
  return dlsym(library, name);
}

#ifdef CASEGEN_HAVE_NETTLE

bool Sha256::Available() { return true; }

Sha256::Sha256() : state_(new sha256_ctx) {
  sha256_init(static_cast<sha256_ctx*>(state_));
}

Sha256::~Sha256() { delete static_cast<sha256_ctx*>(state_); }

void Sha256::Add(const void* data, std::size_t size) {
  sha256_update(static_cast<sha256_ctx*>(state_), size,
                static_cast<const std::uint8_t*>(data));
}

void Sha256::Finish(unsigned char digest[kDigestSize]) {
  sha256_digest(static_cast<sha256_ctx*>(state_), kDigestSize, digest);
}

#else  // no SHA-256 library in this build

bool Sha256::Available() { return false; }
Sha256::Sha256() : state_(nullptr) {}
Sha256::~Sha256() = default;
void Sha256::Add(const void*, std::size_t) {}
void Sha256::Finish(unsigned char digest[kDigestSize]) {
  std::memset(digest, 0, kDigestSize);
}

#endif

}  // namespace platform
}  // namespace casegen
