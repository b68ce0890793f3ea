#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "names.h"
#include "platform.h"

namespace casegen {
namespace platform {
namespace {

SysError LastError() { return SysError{static_cast<unsigned long>(errno)}; }

void (*g_handler)() = nullptr;

// The first caught signal, the one the process ends by.
volatile std::sig_atomic_t g_first_signal = 0;

// The handler stays installed and every signal is blocked while it runs
// (sa_mask), so a second signal, whether the same or another, waits instead
// of ending the process before the undo is done. (With SA_RESETHAND the
// default action would be back from the first delivery, and an identical
// signal arriving just then would kill the process at once.)
extern "C" void OnSignal(int signal_number) {
  if (g_first_signal == 0) {
    g_first_signal = signal_number;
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

bool OtherSpelling(const char*, std::string*) { return false; }

bool IsReadOnly(const char*) { return false; }

void KeepModeOf(FileHandle file, const char* model) {
  struct stat info;
  if (lstat(model, &info) != 0 || !S_ISREG(info.st_mode)) return;
  // What a new file gets anyway, read once: the calls below are made only
  // where they change something.
  static const uid_t kUser = geteuid();
  static const gid_t kGroup = getegid();
  static const mode_t kNewMode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  const int fd = static_cast<int>(file);
  // The owner first: a change of owner may clear mode bits. Only a
  // privileged process may give a file away; others keep their own.
  bool chowned = false;
  if (info.st_uid != kUser || info.st_gid != kGroup) {
    chowned = fchown(fd, info.st_uid, info.st_gid) == 0;
  }
  if ((info.st_mode & 0777) != kNewMode || chowned) {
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

int RemoveOne(const char* path, const struct stat*, int type, struct FTW*) {
  return type == FTW_DP ? rmdir(path) : unlink(path);
}

}  // namespace

bool RemoveTree(const char* name, SysError* error) {
  // FTW_PHYS: a link is visited as itself; FTW_DEPTH: contents first.
  if (nftw(name, RemoveOne, 16, FTW_PHYS | FTW_DEPTH) == 0) return true;
  *error = LastError();
  return false;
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

// Gives a new lock file what it holds from the start. Any user who shares
// the directory may lock the file, whatever this run's umask; the mark
// tells a lock file left by a run that then failed or was killed as the
// tool's own.
// A mark that cannot be written (a full disk, a file-size limit) fails the
// lock: a lock file without its mark would pass for a user's for good.
bool PrepareNewLockFile(int fd) {
  (void)!fchmod(fd, 0666);
  constexpr ssize_t kMarkSize = sizeof kLockMark - 1;
  ssize_t done;
  do {
    done = write(fd, kLockMark, kMarkSize);
  } while (done < 0 && errno == EINTR);
  if (done == kMarkSize) return true;
  if (done >= 0) errno = ENOSPC;
  return false;
}

// Makes the lock file whole before it has a name, so that no other run
// ever locks it without its mark (and then takes it for a user's file):
// an unnamed file, linked in under the lock name only if that is free.
// 1: made; 0: the name is taken; -1: the system cannot make it this way;
// -2: the mark could not be written (errno says why).
int LinkNewLockFile() {
#ifdef O_TMPFILE
  const int fd = open(".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  if (!PrepareNewLockFile(fd)) {
    const int code = errno;
    close(fd);
    errno = code;
    return -2;
  }
  // Not printf: it would bring its pages of the C library into the run's
  // memory.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const int linked =
      linkat(AT_FDCWD, path.c_str(), AT_FDCWD, kLockName, AT_SYMLINK_FOLLOW);
  const int code = errno;
  close(fd);
  if (linked == 0) return 1;
  if (code == EEXIST) return 0;
#endif
  return -1;
}

// Opens the lock file without following a link: creates it if absent
// (*created then), never truncates it. -1 with errno set on failure.
int OpenLockFile(bool* created) {
  constexpr int kFlags =
      O_RDWR | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  *created = false;
  const int linked = LinkNewLockFile();
  if (linked == -2) return -1;
  if (linked < 0) {
    // Created, then marked: a run that locks the file in between finds it
    // empty and waits for the mark (see Lock).
    const int fd = open(kLockName, kFlags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
      if (!PrepareNewLockFile(fd)) {
        const int code = errno;
        unlink(kLockName);
        close(fd);
        errno = code;
        return -1;
      }
      *created = true;
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  // Opened by name, as any other run opens it, so that the descriptor
  // names the file (an unnamed one's does not); the caller tries again
  // where the file is gone since.
  *created = linked > 0;
  return open(kLockName, kFlags);
}

// Takes the write lock on byte 0, the byte the Windows build locks with
// LockFileEx (wine takes that lock as a POSIX lock on the same file). An
// open-file-description lock is the process's own however the file is
// opened elsewhere; before Linux 3.15 a process lock does the same.
int LockByteZero(int fd) {
  struct flock range;
  std::memset(&range, 0, sizeof range);
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  int result;
#ifdef F_OFD_SETLK
  do {
    result = fcntl(fd, F_OFD_SETLK, &range);
  } while (result != 0 && errno == EINTR);
  if (result == 0 || errno != EINVAL) return result;
#endif
  do {
    result = fcntl(fd, F_SETLK, &range);
  } while (result != 0 && errno == EINTR);
  return result;
}

// Set while a DirectoryLock holds a lock file of the tool's own, for the
// interrupt handler and the run's record.
volatile std::sig_atomic_t g_lock_file_owned = 0;
volatile std::sig_atomic_t g_lock_fd = -1;
volatile std::sig_atomic_t g_keep_lock_file = 0;

// Reads what a lock file holds after the mark: true where it is the tool's
// own, the mark alone (*record left empty) or the mark and a record.
bool ReadOwnLockFile(int fd, off_t size, std::string* record) {
  constexpr off_t kMarkSize = sizeof kLockMark - 1;
  if (size != kMarkSize && size != kMarkSize + off_t{kLockRecordSize}) {
    return false;
  }
  char text[sizeof kLockMark - 1 + kLockRecordSize];
  if (pread(fd, text, static_cast<std::size_t>(size), 0) != size ||
      std::memcmp(text, kLockMark, kMarkSize) != 0) {
    return false;
  }
  record->assign(text + kMarkSize, static_cast<std::size_t>(size - kMarkSize));
  return true;
}

}  // namespace

LockResult DirectoryLock::Lock(SysError* error) {
  assert(handle_ < 0);
  // A holder removes a lock file of the tool's own before letting go of the
  // lock; so a file locked after its name went is not the lock any more,
  // and the name is opened again.
  constexpr int kAttempts = 200;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Looked at first, so that nothing but a plain file is ever opened: a
    // device or a pipe could act on an open.
    const FileKind kind = KindOf(kLockName);
    if (kind != FileKind::kAbsent && kind != FileKind::kRegular) {
      return LockResult::kNotAFile;
    }
    bool created;
    const int fd = OpenLockFile(&created);
    if (fd < 0) {
      if (errno == ENOENT) continue;  // removed since: try again
      if (errno == ELOOP || errno == EISDIR || errno == ENXIO) {
        return LockResult::kNotAFile;
      }
      if (errno == EACCES || errno == EPERM || errno == EROFS) {
        if (kind == FileKind::kAbsent) return LockResult::kNoWrite;
      }
      *error = LastError();
      return LockResult::kFailed;
    }
    if (LockByteZero(fd) != 0) {
      const int code = errno;
      close(fd);
      if (code == EAGAIN || code == EACCES) return LockResult::kBusy;
      if (code == ENOLCK || code == EOPNOTSUPP || code == ENOSYS) {
        return LockResult::kUnsupported;
      }
      *error = SysError{static_cast<unsigned long>(code)};
      return LockResult::kFailed;
    }
    struct stat held;
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
      close(fd);
      return LockResult::kNotAFile;
    }
    struct stat named;
    if (lstat(kLockName, &named) != 0 || named.st_dev != held.st_dev ||
        named.st_ino != held.st_ino) {
      close(fd);
      continue;
    }
    // An empty lock file is most likely one that another run has just
    // created and not yet marked (where it cannot be made unnamed): let it
    // go for that run to lock, and look again, for a while. Still empty
    // then, it is one a run left when killed before marking it, and is
    // marked now.
    if (held.st_size == 0 && !created) {
      if (attempt < kAttempts - 1) {
        close(fd);
        usleep(1000);
        continue;
      }
      constexpr ssize_t kMarkSize = sizeof kLockMark - 1;
      if (pwrite(fd, kLockMark, kMarkSize, 0) == kMarkSize) {
        held.st_size = kMarkSize;
      }
    }
    // The file is the tool's own where it holds the mark and has no other
    // name: this run or another made it (see OpenLockFile); only then is
    // it removed, or written to. A hard link to it could lead anywhere.
    remove_ =
        held.st_nlink == 1 && ReadOwnLockFile(fd, held.st_size, &found_record_);
    handle_ = fd;
    g_keep_lock_file = 0;
    if (remove_) g_lock_fd = fd;
    g_lock_file_owned = remove_;
    return LockResult::kLocked;
  }
  *error = SysError{EAGAIN};
  return LockResult::kFailed;
}

void DirectoryLock::Disown() {
  remove_ = false;
  g_lock_file_owned = 0;
  g_lock_fd = -1;
  found_record_.clear();
}

DirectoryLock::~DirectoryLock() {
  if (handle_ < 0) return;
  // Removed while still locked, so that no other run takes this file for
  // the lock after it goes (see Lock).
  g_lock_file_owned = 0;
  g_lock_fd = -1;
  if (remove_ && !g_keep_lock_file) unlink(kLockName);
  close(static_cast<int>(handle_));
}

void RemoveLockFileForInterrupt() {
  if (g_lock_file_owned && !g_keep_lock_file) unlink(kLockName);
  g_lock_file_owned = 0;
}

bool CanWriteLockRecord() { return g_lock_fd >= 0; }

bool WriteLockRecord(const char* record, SysError* error) {
  assert(CanWriteLockRecord());
  constexpr off_t kAt = sizeof kLockMark - 1;
  ssize_t done;
  do {
    done = pwrite(g_lock_fd, record, kLockRecordSize, kAt);
  } while (done < 0 && errno == EINTR);
  if (done == static_cast<ssize_t>(kLockRecordSize)) return true;
  // A short write of a few bytes within one page: the disk is full.
  *error = done < 0 ? LastError() : SysError{ENOSPC};
  return false;
}

void KeepLockFile() { g_keep_lock_file = 1; }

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

bool DirectoryLockHeld() {
  if (KindOf(kLockName) != FileKind::kRegular) return false;
  const int fd =
      open(kLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct flock range;
  std::memset(&range, 0, sizeof range);
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 1;
  int result = -1;
#ifdef F_OFD_GETLK
  result = fcntl(fd, F_OFD_GETLK, &range);
#endif
  if (result != 0) {
    range.l_type = F_WRLCK;
    result = fcntl(fd, F_GETLK, &range);
  }
  close(fd);
  return result == 0 && range.l_type != F_UNLCK;
}

ReadResult ReadPlainFile(const char* name, std::uint64_t largest,
                         std::string* text, SysError* error) {
  if (KindOf(name) != FileKind::kRegular) return ReadResult::kNotAFile;
  const int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) return ReadResult::kNotAFile;
    *error = LastError();
    return ReadResult::kFailed;
  }
  struct stat info;
  ReadResult result = ReadResult::kRead;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    result = ReadResult::kNotAFile;
  } else if (static_cast<std::uint64_t>(info.st_size) > largest) {
    result = ReadResult::kTooLarge;
  } else {
    // Room for one byte past the size, so that a file that grew since is
    // read on (up to one byte past `largest`).
    text->resize(
        static_cast<std::size_t>(static_cast<std::uint64_t>(info.st_size)) + 1);
    std::size_t size = 0;
    for (;;) {
      const ssize_t got = read(fd, &(*text)[size], text->size() - size);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        *error = LastError();
        result = ReadResult::kFailed;
        break;
      }
      if (got == 0) break;
      size += static_cast<std::size_t>(got);
      if (size > largest) {
        result = ReadResult::kTooLarge;
        break;
      }
      if (size == text->size()) {
        text->resize(std::min<std::size_t>(2 * size, largest + 1));
      }
    }
    text->resize(size);
  }
  close(fd);
  return result;
}

bool IsPlainFile(std::FILE* stream) {
  struct stat info;
  return fstat(fileno(stream), &info) == 0 && S_ISREG(info.st_mode);
}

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
  while (size > 0) {
    const ssize_t written = write(STDERR_FILENO, text, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    size -= static_cast<std::size_t>(written);
  }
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

StepGuard::StepGuard() { (void)held_; }
StepGuard::~StepGuard() = default;

}  // namespace platform
}  // namespace casegen
