#include "case_file.h"

#include <atomic>
#include <cassert>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace casegen {
namespace {

// Temporary names are kept in static slots, not only in the CaseFile, so
// that a signal handler can remove them without allocating or locking. At
// most two case files are open at once: a case's input and answer files.
constexpr int kSlots = 2;
constexpr std::size_t kSlotSize = 128;
char g_slot_names[kSlots][kSlotSize];
volatile std::sig_atomic_t g_slot_used[kSlots];

int TakeSlot(const std::string& name) {
  assert(name.size() < kSlotSize);
  for (int i = 0; i < kSlots; ++i) {
    if (!g_slot_used[i]) {
      std::memcpy(g_slot_names[i], name.c_str(), name.size() + 1);
      // The name must be complete before a handler can see the slot used.
      std::atomic_signal_fence(std::memory_order_seq_cst);
      g_slot_used[i] = 1;
      return i;
    }
  }
  assert(false && "more than two case files open at once");
  return -1;
}

void ReleaseSlot(int slot) {
  if (slot >= 0) g_slot_used[slot] = 0;
}

#ifdef _WIN32

int ProcessId() { return _getpid(); }

// Creates a new file, failing if the name exists. FILE_SHARE_DELETE lets
// the interrupt handler, which Windows runs on a thread of its own while the
// file is still open, delete it: the file goes when the process ends.
int OpenNew(const char* name) {
  const HANDLE handle =
      CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    switch (GetLastError()) {
      case ERROR_FILE_EXISTS:
      case ERROR_ALREADY_EXISTS:
        errno = EEXIST;
        break;
      case ERROR_ACCESS_DENIED:
      case ERROR_SHARING_VIOLATION:
        errno = EACCES;
        break;
      case ERROR_PATH_NOT_FOUND:
      case ERROR_FILE_NOT_FOUND:
        errno = ENOENT;
        break;
      case ERROR_DISK_FULL:
      case ERROR_HANDLE_DISK_FULL:
        errno = ENOSPC;
        break;
      default:
        errno = EIO;
        break;
    }
    return -1;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle),
                                 _O_WRONLY | _O_BINARY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

long WriteSome(int fd, const char* data, std::size_t size) {
  // _write takes an unsigned int count; blocks are far smaller than that.
  const unsigned chunk =
      size > (1u << 30) ? (1u << 30) : static_cast<unsigned>(size);
  return _write(fd, data, chunk);
}

int CloseFd(int fd) { return _close(fd); }
int Unlink(const char* name) { return _unlink(name); }

// Renames `from` over `to`; on failure puts the system's reason in *reason.
bool ReplaceName(const char* from, const char* to, std::string* reason) {
  // A plain rename refuses to replace an existing file on Windows.
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
  const DWORD error = GetLastError();
  char text[256];
  DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
                     text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                        text[length - 1] == '.')) {
    --length;
  }
  *reason = length > 0 ? std::string(text, length)
                       : "system error " + std::to_string(error);
  return false;
}

#else

int ProcessId() { return static_cast<int>(getpid()); }

int OpenNew(const char* name) {
  // O_EXCL: never reuse, and never follow a link planted under, a name.
  return open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

long WriteSome(int fd, const char* data, std::size_t size) {
  return static_cast<long>(write(fd, data, size));
}

int CloseFd(int fd) { return close(fd); }
int Unlink(const char* name) { return unlink(name); }

bool ReplaceName(const char* from, const char* to, std::string* reason) {
  if (std::rename(from, to) == 0) return true;
  *reason = std::strerror(errno);
  return false;
}

#endif

extern "C" void RemoveTemporariesAndDie(int signal_number) {
  for (int i = 0; i < kSlots; ++i) {
    if (g_slot_used[i]) Unlink(g_slot_names[i]);
  }
  // The handler was installed to run once: the disposition is back to the
  // default, so the process now ends as the signal would have ended it.
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void CatchUnlessIgnored(int signal_number) {
#ifdef _WIN32
  if (std::signal(signal_number, RemoveTemporariesAndDie) == SIG_IGN) {
    std::signal(signal_number, SIG_IGN);
  }
#else
  struct sigaction old_action;
  if (sigaction(signal_number, nullptr, &old_action) != 0) return;
  if (old_action.sa_handler == SIG_IGN) return;
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RemoveTemporariesAndDie;
  sigfillset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigaction(signal_number, &action, nullptr);
#endif
}

}  // namespace

Status CaseFile::Failure(const char* doing, int error) const {
  return Status::IoError("cannot " + std::string(doing) + " " + final_name_ +
                         ": " + std::strerror(error));
}

Status CaseFile::Create(const std::string& final_name) {
  assert(fd_ < 0 && slot_ < 0);
  final_name_ = final_name;
  const std::string prefix =
      final_name + "." + std::to_string(ProcessId()) + ".";
  for (int attempt = 0;; ++attempt) {
    temp_name_ = prefix + std::to_string(attempt) + ".tmp";
    // The slot is taken before the file exists, so that no moment has a
    // temporary file that an interrupt would leave behind.
    slot_ = TakeSlot(temp_name_);
    fd_ = OpenNew(temp_name_.c_str());
    if (fd_ >= 0) return Status();
    const int error = errno;
    ReleaseSlot(slot_);
    slot_ = -1;
    // A name left by an earlier process with the same id: try the next.
    if (error != EEXIST || attempt >= 100) return Failure("create", error);
  }
}

Status CaseFile::Write(const char* data, std::size_t size) {
  assert(fd_ >= 0);
  while (size > 0) {
    const long written = WriteSome(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return Failure("write", errno);
    }
    // A zero-byte write makes no progress; report it as a full device.
    if (written == 0) return Failure("write", ENOSPC);
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return Status();
}

Status CaseFile::Close() {
  assert(fd_ >= 0);
  const int fd = fd_;
  fd_ = -1;
  if (CloseFd(fd) != 0) return Failure("write", errno);
  return Status();
}

Status CaseFile::Commit() {
  assert(fd_ < 0 && slot_ >= 0);
  std::string reason;
  if (!ReplaceName(temp_name_.c_str(), final_name_.c_str(), &reason)) {
    return Status::IoError("cannot replace " + final_name_ + ": " + reason);
  }
  ReleaseSlot(slot_);
  slot_ = -1;
  return Status();
}

void CaseFile::Discard() {
  if (fd_ >= 0) {
    CloseFd(fd_);
    fd_ = -1;
  }
  if (slot_ >= 0) {
    Unlink(temp_name_.c_str());
    ReleaseSlot(slot_);
    slot_ = -1;
  }
}

Status RemoveIfPresent(const std::string& name) {
  if (Unlink(name.c_str()) == 0 || errno == ENOENT) return Status();
  return Status::IoError("cannot replace " + name + ": " +
                         std::strerror(errno));
}

void PrepareProcess() {
#ifndef _WIN32
  // Standard input is pointed at the null device write-only, so that reading
  // a closed standard input still fails as a read error.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      const int opened = open("/dev/null", fd == 0 ? O_WRONLY : O_RDWR);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
#endif
  CatchUnlessIgnored(SIGINT);
  CatchUnlessIgnored(SIGTERM);
}

}  // namespace casegen
