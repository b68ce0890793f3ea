#include <windows.h>

#include <cassert>
#include <csignal>
#include <cstdlib>

#include "platform.h"

namespace casegen {
namespace platform {
namespace {

SysError LastError() { return SysError{GetLastError()}; }

HANDLE AsHandle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }

void (*g_handler)() = nullptr;

// Held by the main thread for each step of a commit or undo, and taken for
// good by an interrupt handler, which Windows runs on another thread.
SRWLOCK g_step_lock = SRWLOCK_INIT;
volatile LONG g_interrupted = 0;
// The thread running the handler, whose own steps need no guard.
volatile DWORD g_handler_thread = 0;

// Runs the handler once, whichever thread or event comes first; a second
// event waits here until the process ends.
void RunHandlerOnce() {
  AcquireSRWLockExclusive(&g_step_lock);
  g_handler_thread = GetCurrentThreadId();
  if (InterlockedExchange(&g_interrupted, 1) == 0 && g_handler != nullptr) {
    g_handler();
  }
}

extern "C" void OnSignal(int signal_number) {
  RunHandlerOnce();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// The console's close, logoff and shutdown events: undo, then let the next
// handler (the system's) end the process.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      RunHandlerOnce();
      return FALSE;
    default:
      // Ctrl-C and Ctrl-Break reach OnSignal through the C runtime.
      return FALSE;
  }
}

void CatchUnlessIgnored(int signal_number) {
  if (std::signal(signal_number, OnSignal) == SIG_IGN) {
    std::signal(signal_number, SIG_IGN);
  }
}

}  // namespace

std::string ErrorText(SysError error) {
  char text[512];
  DWORD length = FormatMessageA(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(error.code), MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
      text, sizeof text, nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  if (length == 0) return "system error " + std::to_string(error.code);
  return std::string(text, length);
}

CreateResult CreateExclusive(const char* name, FileHandle* file,
                             SysError* error) {
  // FILE_SHARE_DELETE lets the interrupt handler delete the file while it
  // is open: the name goes at once, the file when the process ends.
  const HANDLE handle =
      CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                  nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    *file = reinterpret_cast<FileHandle>(handle);
    return CreateResult::kCreated;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
    return CreateResult::kExists;
  }
  *error = SysError{code};
  return CreateResult::kFailed;
}

bool WriteAll(FileHandle file, const char* data, std::size_t size,
              SysError* error) {
  assert(file != kNoFile);
  while (size > 0) {
    const DWORD chunk =
        size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(AsHandle(file), data, chunk, &written, nullptr)) {
      *error = LastError();
      return false;
    }
    if (written == 0) {
      *error = SysError{ERROR_DISK_FULL};
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

bool CloseFile(FileHandle file, SysError* error) {
  assert(file != kNoFile);
  if (CloseHandle(AsHandle(file))) return true;
  *error = LastError();
  return false;
}

bool Rename(const char* from, const char* to, SysError* error) {
  // A plain rename refuses to replace an existing file on Windows.
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
  *error = LastError();
  return false;
}

bool Remove(const char* name, SysError* error) {
  if (DeleteFileA(name)) return true;
  *error = LastError();
  return false;
}

bool IsNotFound(SysError error) {
  return error.code == ERROR_FILE_NOT_FOUND ||
         error.code == ERROR_PATH_NOT_FOUND;
}

bool IsDirectory(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// What Windows itself reports for a file moved over a directory.
SysError DirectoryError() { return SysError{ERROR_ACCESS_DENIED}; }

bool ChangeDirectory(const char* directory, SysError* error) {
  if (SetCurrentDirectoryA(directory)) return true;
  *error = LastError();
  return false;
}

bool ListDirectory(std::vector<std::string>* names, SysError* error) {
  names->clear();
  WIN32_FIND_DATAA entry;
  const HANDLE find = FindFirstFileA("*", &entry);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return true;
    *error = SysError{code};
    return false;
  }
  do {
    const std::string name = entry.cFileName;
    if (name != "." && name != "..") names->push_back(name);
  } while (FindNextFileA(find, &entry));
  const DWORD code = GetLastError();
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES) {
    *error = SysError{code};
    return false;
  }
  return true;
}

LockResult DirectoryLock::Lock() {
  assert(handle_ == -1);
  // A lock file opened for exclusive use and deleted when closed: the file
  // and the hold go with the handle, however the process ends.
  const HANDLE handle = CreateFileA(
      ".casegen-lock", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    return LockResult::kLocked;
  }
  // Another run holds the file open. Any other failure (a directory the
  // user may not write to, a file system without the flag) leaves the run
  // unlocked; writing the case files then shows the real fault.
  return GetLastError() == ERROR_SHARING_VIOLATION ? LockResult::kBusy
                                                   : LockResult::kUnsupported;
}

DirectoryLock::~DirectoryLock() {
  if (handle_ != -1) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

bool WaitForInput(std::FILE*) { return false; }

void AdviseLargeTable(void*, std::size_t) {}

void PrepareMemory(void*, std::size_t) {}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

void RepairStandardDescriptors() {}

void InstallInterruptHandler(void (*handler)()) {
  g_handler = handler;
  for (int signal_number : {SIGINT, SIGTERM, SIGBREAK}) {
    CatchUnlessIgnored(signal_number);
  }
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StepGuard::StepGuard() {
  if (g_handler_thread == GetCurrentThreadId()) return;
  AcquireSRWLockExclusive(&g_step_lock);
  held_ = true;
}

StepGuard::~StepGuard() {
  if (held_) ReleaseSRWLockExclusive(&g_step_lock);
}

}  // namespace platform
}  // namespace casegen
