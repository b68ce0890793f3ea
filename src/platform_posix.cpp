#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform.h"

namespace casegen {
namespace platform {
namespace {

SysError LastError() { return SysError{static_cast<unsigned long>(errno)}; }

void (*g_handler)() = nullptr;

extern "C" void OnSignal(int signal_number) {
  // SA_RESETHAND put the default action back on entry, and every other
  // signal is blocked until the handler returns.
  const int saved = errno;
  if (g_handler != nullptr) g_handler();
  errno = saved;
  raise(signal_number);
}

void CatchUnlessIgnored(int signal_number) {
  struct sigaction old_action;
  if (sigaction(signal_number, nullptr, &old_action) != 0) return;
  if (old_action.sa_handler == SIG_IGN) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = OnSignal;
  sigfillset(&action.sa_mask);
  // SA_NODEFER: the raise at the handler's end is delivered at once.
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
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

bool IsDirectory(const char* name) {
  struct stat info;
  return lstat(name, &info) == 0 && S_ISDIR(info.st_mode);
}

SysError DirectoryError() { return SysError{EISDIR}; }

bool ChangeDirectory(const char* directory, SysError* error) {
  if (chdir(directory) == 0) return true;
  *error = LastError();
  return false;
}

bool ListDirectory(std::vector<std::string>* names, SysError* error) {
  DIR* dir = opendir(".");
  if (dir == nullptr) {
    *error = LastError();
    return false;
  }
  names->clear();
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
      names->emplace_back(name);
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

LockResult DirectoryLock::Lock() {
  assert(handle_ < 0);
  // flock on the directory itself: nothing is created, and the system
  // drops the lock with the descriptor however the process ends.
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return LockResult::kUnsupported;
  int result;
  do {
    result = flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    handle_ = fd;
    return LockResult::kLocked;
  }
  const int error = errno;
  close(fd);
  return error == EWOULDBLOCK ? LockResult::kBusy : LockResult::kUnsupported;
}

DirectoryLock::~DirectoryLock() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
}

bool WaitForInput(std::FILE* in) {
  if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
  std::clearerr(in);
  struct pollfd ready;
  ready.fd = fileno(in);
  ready.events = POLLIN;
  ready.revents = 0;
  int result;
  do {
    result = poll(&ready, 1, -1);
  } while (result < 0 && errno == EINTR);
  return result >= 0;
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

long ProcessId() { return static_cast<long>(getpid()); }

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
  for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGXCPU,
                            SIGVTALRM, SIGPROF}) {
    CatchUnlessIgnored(signal_number);
  }
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

StepGuard::StepGuard() { (void)held_; }
StepGuard::~StepGuard() = default;

}  // namespace platform
}  // namespace casegen
