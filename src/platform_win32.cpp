#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>
#include <cassert>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform.h"

namespace casegen {
namespace platform {
namespace {

SysError LastError() { return SysError{GetLastError()}; }

// The error of a rename or removal refused because the name is not a plain
// file of the directory: a code of the application's own range.
constexpr DWORD kNotPlainName = 0x20000001;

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

// SIGTERM, which only raise() sends on Windows.
extern "C" void OnSignal(int signal_number) {
  RunHandlerOnce();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// Console events. Each one comes on a new thread and this handler stays
// registered, so a second Ctrl-C waits in RunHandlerOnce instead of ending
// the process mid-undo (the C runtime's SIGINT would be back at its
// default after the first). Ctrl-C and Ctrl-Break then end the process as
// they end one without a handler; close, logoff and shutdown go on to the
// system's handler, which ends it.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      RunHandlerOnce();
      ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      RunHandlerOnce();
      return FALSE;
    default:
      return FALSE;
  }
}

// The full path the system resolves `handle` to, or "" if it cannot tell.
std::string FinalPath(HANDLE handle) {
  char path[MAX_PATH * 4];
  const DWORD length = GetFinalPathNameByHandleA(handle, path, sizeof path,
                                                 FILE_NAME_NORMALIZED);
  return length > 0 && length < sizeof path ? std::string(path, length) : "";
}

// Whether `handle` is the file `name` of the current directory itself, not
// one a link leads to. Wine shows a Unix symbolic link as the plain file
// it leads to, attributes and all, but resolves the link in the handle's
// final path. Where a path cannot be had (some network shares), the
// attributes alone have to do.
// The final path of `path`, a directory's too (with `flags`, a link
// itself), or "".
std::string FinalPathOf(const char* path, DWORD flags = 0) {
  const HANDLE handle = CreateFileA(
      path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return "";
  std::string result = FinalPath(handle);
  CloseHandle(handle);
  return result;
}

// Whether the final path `actual` is the directory `parent`'s and then
// `leaf`; `unknown` where either path could not be had.
bool IsNamedIn(std::string parent, const std::string& actual, const char* leaf,
               bool unknown) {
  if (parent.empty() || actual.empty()) return unknown;
  if (parent.back() != '\\') parent += '\\';
  parent += leaf;
  return _stricmp(parent.c_str(), actual.c_str()) == 0;
}

bool IsNamedFile(HANDLE handle, const char* name) {
  return IsNamedIn(FinalPathOf("."), FinalPath(handle), name, true);
}

bool IsPlainFileHandle(HANDLE handle, const char* name,
                       BY_HANDLE_FILE_INFORMATION* info) {
  return GetFileInformationByHandle(handle, info) &&
         (info->dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
         IsNamedFile(handle, name);
}

void CatchUnlessIgnored(int signal_number) {
  if (std::signal(signal_number, OnSignal) == SIG_IGN) {
    std::signal(signal_number, SIG_IGN);
  }
}

}  // namespace

std::string ErrorText(SysError error) {
  if (error.code == kNotPlainName) {
    return "the name is a link or another non-file, which casegen never "
           "follows";
  }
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

// Windows has no unnamed file that a name can be given later.
bool CreateUnnamed(FileHandle*) { return false; }

CreateResult LinkUnnamed(FileHandle, const char*, SysError* error) {
  assert(false && "no unnamed file is made on Windows");
  *error = SysError{ERROR_NOT_SUPPORTED};
  return CreateResult::kFailed;
}

bool IdentityOf(FileHandle, FileIdentity*, SysError* error) {
  assert(false && "no unnamed file is made on Windows");
  *error = SysError{ERROR_NOT_SUPPORTED};
  return false;
}

bool HoldsFile(const char* name, const FileIdentity&) {
  return KindOf(name) == FileKind::kRegular;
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

namespace {

// Every rename and removal goes through this: anything at the name but a
// plain file of the directory itself (a link, which wine would follow out
// of the directory, or a device) is never acted on. Absent names and
// directories are left to the call, which reports them as before.
bool IsLinkOrDevice(const char* name) {
  return KindOf(name) == FileKind::kOther;
}

}  // namespace

bool Rename(const char* from, const char* to, SysError* error) {
  // A missing `from` is left to the call, which reports it as such.
  const FileKind from_kind = KindOf(from);
  if (from_kind == FileKind::kOther ||
      (from_kind != FileKind::kAbsent && IsLinkOrDevice(to))) {
    *error = SysError{kNotPlainName};
    return false;
  }
  // A plain rename refuses to replace an existing file on Windows.
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING)) return true;
  *error = LastError();
  return false;
}

bool Remove(const char* name, SysError* error) {
  if (IsLinkOrDevice(name)) {
    *error = SysError{kNotPlainName};
    return false;
  }
  if (DeleteFileA(name)) return true;
  *error = LastError();
  return false;
}

bool IsNotFound(SysError error) {
  return error.code == ERROR_FILE_NOT_FOUND ||
         error.code == ERROR_PATH_NOT_FOUND;
}

FileKind KindOf(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND
               ? FileKind::kAbsent
               : FileKind::kOther;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FileKind::kOther;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileKind::kDirectory;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return FileKind::kOther;
  // Wine shows a Unix symbolic link with the attributes of what it leads
  // to; the handle's final path tells. A name that cannot be opened just
  // now (another run holds it unshared) keeps what its attributes say.
  const HANDLE handle = CreateFileA(
      name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return FileKind::kRegular;
  const bool named = IsNamedFile(handle, name);
  CloseHandle(handle);
  return named ? FileKind::kRegular : FileKind::kOther;
}

bool OtherSpelling(const char* name, std::string* other) {
  WIN32_FIND_DATAA entry;
  const HANDLE find = FindFirstFileA(name, &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    if (std::strcmp(entry.cFileName, name) != 0) {
      *other = entry.cFileName;
      found = true;
      break;
    }
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return found;
}

bool IsReadOnly(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

void KeepModeOf(FileHandle, const char*) {}

// What Windows itself reports for a file moved over a directory.
SysError DirectoryError() { return SysError{ERROR_ACCESS_DENIED}; }

bool IsRemovalForbidden(SysError) { return false; }

bool ChangeDirectory(const char* directory, SysError* error) {
  if (SetCurrentDirectoryA(directory)) return true;
  *error = LastError();
  return false;
}

bool CurrentDirectory(std::string* path, SysError* error) {
  const DWORD size = GetCurrentDirectoryA(0, nullptr);
  std::string buffer(size, '\0');
  const DWORD length = GetCurrentDirectoryA(size, &buffer[0]);
  if (length == 0 || length >= size) {
    *error = LastError();
    return false;
  }
  buffer.resize(length);
  *path = buffer;
  return true;
}

bool MakeDirectory(const char* name, SysError* error) {
  if (CreateDirectoryA(name, nullptr)) return true;
  *error = LastError();
  return false;
}

bool RenameDirectory(const char* from, const char* to, SysError* error) {
  // Windows moves no directory over another: the empty one goes first.
  const DWORD attributes = GetFileAttributesA(to);
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 &&
      !RemoveDirectoryA(to)) {
    *error = LastError();
    return false;
  }
  if (MoveFileExA(from, to, 0)) return true;
  *error = LastError();
  return false;
}

namespace {

// Whether the directory `path` is itself, not one a link leads to (wine
// shows a Unix link to a directory as that directory): its final path is
// its parent's and its own name.
bool IsDirectoryItself(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  const std::string parent =
      slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string leaf =
      slash == std::string::npos ? path : path.substr(slash + 1);
  return IsNamedIn(FinalPathOf(parent.c_str(), FILE_FLAG_OPEN_REPARSE_POINT),
                   FinalPathOf(path.c_str(), FILE_FLAG_OPEN_REPARSE_POINT),
                   leaf.c_str(), false);
}

}  // namespace

bool RemoveTree(const char* name, SysError* error) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *error = LastError();
    return false;
  }
  // A link, or a directory that wine shows for a link: removed as a name.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
      !IsDirectoryItself(name)) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryA(name)
                                                     : DeleteFileA(name)) {
      return true;
    }
    *error = LastError();
    return false;
  }
  WIN32_FIND_DATAA entry;
  const std::string pattern = std::string(name) + "\\*";
  const HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (std::strcmp(entry.cFileName, ".") == 0 ||
          std::strcmp(entry.cFileName, "..") == 0) {
        continue;
      }
      const std::string inside = std::string(name) + "\\" + entry.cFileName;
      if (!RemoveTree(inside.c_str(), error)) {
        FindClose(find);
        return false;
      }
    } while (FindNextFileA(find, &entry));
    FindClose(find);
  }
  if (RemoveDirectoryA(name)) return true;
  *error = LastError();
  return false;
}

bool IsEmptyDirectory(const char* name) {
  const DWORD attributes = GetFileAttributesA(name);
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return false;
  }
  WIN32_FIND_DATAA entry;
  const std::string pattern = std::string(name) + "\\*";
  const HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool empty = true;
  do {
    if (std::strcmp(entry.cFileName, ".") != 0 &&
        std::strcmp(entry.cFileName, "..") != 0) {
      empty = false;
      break;
    }
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return empty;
}

bool ForEachName(bool (*visit)(const char* name, void* context), void* context,
                 SysError* error) {
  WIN32_FIND_DATAA entry;
  const HANDLE find = FindFirstFileA("*", &entry);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return true;
    *error = SysError{code};
    return false;
  }
  do {
    const char* name = entry.cFileName;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
        !visit(name, context)) {
      FindClose(find);
      return true;
    }
  } while (FindNextFileA(find, &entry));
  const DWORD code = GetLastError();
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES) {
    *error = SysError{code};
    return false;
  }
  return true;
}

namespace {

void MarkForRemoval(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                             sizeof disposition);
}

}  // namespace

// FILE_FLAG_OPEN_REPARSE_POINT: a link is opened itself, never followed.
// Once the file is made, every sharing is allowed, so that other runs can
// try the lock and a holder can remove the file while they have it open.
LockOpen OpenLockFile(const char* name, const char* mark, std::size_t size,
                      bool absent, FileHandle* file, bool* created,
                      SysError* error) {
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
  constexpr DWORD kShare =
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  constexpr DWORD kFlags = FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_OPEN_REPARSE_POINT;
  *created = true;
  // Made unshared, so that no other run opens it, let alone locks it,
  // before it holds the mark.
  const HANDLE made =
      CreateFileA(name, kAccess, 0, nullptr, CREATE_NEW, kFlags, nullptr);
  DWORD code = ERROR_SUCCESS;
  if (made != INVALID_HANDLE_VALUE) {
    DWORD done = 0;
    const BOOL wrote =
        WriteFile(made, mark, static_cast<DWORD>(size), &done, nullptr);
    if (!wrote || done != size) {
      *error = SysError{wrote ? static_cast<DWORD>(ERROR_DISK_FULL)
                              : GetLastError()};
      MarkForRemoval(made);
      CloseHandle(made);
      return LockOpen::kFailed;
    }
    CloseHandle(made);
  } else if ((code = GetLastError()) == ERROR_FILE_EXISTS) {
    *created = false;
  }
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (code == ERROR_SUCCESS || code == ERROR_FILE_EXISTS) {
    handle = CreateFileA(name, kAccess, kShare, nullptr, OPEN_EXISTING, kFlags,
                         nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      *file = reinterpret_cast<FileHandle>(handle);
      return LockOpen::kOpened;
    }
    code = GetLastError();
  }
  // A name that cannot be created because it exists, yet cannot be opened
  // because it does not: a dangling link, as wine shows one.
  if (code == ERROR_FILE_NOT_FOUND && !*created) return LockOpen::kDangling;
  // Removed since, being removed by the holder that just let go, or being
  // made by another run.
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_SHARING_VIOLATION ||
      (code == ERROR_ACCESS_DENIED && !absent)) {
    return LockOpen::kGone;
  }
  if (code == ERROR_ACCESS_DENIED) return LockOpen::kNoWrite;
  *error = SysError{code};
  return LockOpen::kFailed;
}

ByteLock LockFirstByte(FileHandle file, SysError* error) {
  // Byte 0, the byte the POSIX build locks; wine takes this lock as a POSIX
  // lock on the same file, so the two builds exclude each other there too.
  OVERLAPPED at_start = {};
  if (LockFileEx(AsHandle(file),
                 LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                 &at_start)) {
    return ByteLock::kLocked;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
    return ByteLock::kBusy;
  }
  if (code == ERROR_NOT_SUPPORTED || code == ERROR_INVALID_FUNCTION) {
    return ByteLock::kUnsupported;
  }
  *error = SysError{code};
  return ByteLock::kFailed;
}

bool FactsOf(FileHandle file, const char* name, LockFileFacts* facts) {
  BY_HANDLE_FILE_INFORMATION held;
  facts->plain = IsPlainFileHandle(AsHandle(file), name, &held);
  if (!GetFileInformationByHandle(AsHandle(file), &held)) return false;
  const HANDLE again = CreateFileA(
      name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  facts->named = false;
  if (again != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION named;
    facts->named = GetFileInformationByHandle(again, &named) &&
                   named.dwVolumeSerialNumber == held.dwVolumeSerialNumber &&
                   named.nFileIndexHigh == held.nFileIndexHigh &&
                   named.nFileIndexLow == held.nFileIndexLow;
    CloseHandle(again);
  }
  facts->size =
      static_cast<std::uint64_t>(held.nFileSizeHigh) << 32 | held.nFileSizeLow;
  facts->links = held.nNumberOfLinks;
  return true;
}

bool ReadAt(FileHandle file, std::uint64_t offset, char* data,
            std::size_t size) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD done = 0;
  return ReadFile(AsHandle(file), data, static_cast<DWORD>(size), &done, &at) &&
         done == size;
}

bool WriteAt(FileHandle file, std::uint64_t offset, const char* data,
             std::size_t size, SysError* error) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD done = 0;
  if (!WriteFile(AsHandle(file), data, static_cast<DWORD>(size), &done, &at)) {
    *error = LastError();
    return false;
  }
  if (done == size) return true;
  *error = SysError{ERROR_DISK_FULL};
  return false;
}

bool Truncate(FileHandle file, std::uint64_t size, SysError* error) {
  FILE_END_OF_FILE_INFO end = {};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(AsHandle(file), FileEndOfFileInfo, &end,
                                 sizeof end)) {
    return true;
  }
  *error = LastError();
  return false;
}

// The file goes when the last handle to it is closed.
void RemoveHeldFile(const char*, FileHandle file) {
  MarkForRemoval(AsHandle(file));
}

void PauseBriefly() { Sleep(1); }

SysError TryAgainError() { return SysError{ERROR_SHARING_VIOLATION}; }

bool WaitForInput(std::FILE*) { return false; }

bool DirectoryStamp(std::string* stamp) {
  const HANDLE here = CreateFileA(
      ".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (here == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(here, &info) != 0;
  CloseHandle(here);
  if (!ok) return false;
  *stamp = std::to_string(info.ftLastWriteTime.dwHighDateTime) + "." +
           std::to_string(info.ftLastWriteTime.dwLowDateTime);
  return true;
}

// Windows cannot ask about a lock without taking one, and taking it could
// turn a starting run away; but a run keeps its lock file open, so an open
// that shares nothing fails while one is there. A run starting in that
// moment meets a sharing violation, which it waits out.
bool LockFileInUse(const char* name) {
  const HANDLE handle =
      CreateFileA(name, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    CloseHandle(handle);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

ReadResult OpenPlainFile(const char* name, std::uint64_t largest,
                         FileHandle* file, std::uint64_t* size,
                         SysError* error) {
  if (KindOf(name) != FileKind::kRegular) return ReadResult::kNotAFile;
  // Every sharing, deletion included, so that a run writing meanwhile can
  // still rename over or remove the file being read.
  const HANDLE handle = CreateFileA(
      name, GENERIC_READ,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = LastError();
    return ReadResult::kFailed;
  }
  ReadResult result = ReadResult::kRead;
  BY_HANDLE_FILE_INFORMATION info;
  if (!IsPlainFileHandle(handle, name, &info)) {
    result = ReadResult::kNotAFile;
  } else if ((static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 |
              info.nFileSizeLow) > largest) {
    result = ReadResult::kTooLarge;
  }
  if (result != ReadResult::kRead) {
    CloseHandle(handle);
    return result;
  }
  *file = reinterpret_cast<FileHandle>(handle);
  *size =
      static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  return result;
}

bool ReadSome(FileHandle file, char* data, std::size_t size, std::size_t* got,
              SysError* error) {
  DWORD read = 0;
  const DWORD want =
      static_cast<DWORD>(std::min<std::size_t>(size, std::size_t{1} << 30));
  if (!ReadFile(AsHandle(file), data, want, &read, nullptr)) {
    *error = LastError();
    return false;
  }
  *got = read;
  return true;
}

bool IsPlainFile(std::FILE* stream) {
  const HANDLE handle =
      reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) == FILE_TYPE_DISK;
}

void AdviseLargeTable(void*, std::size_t) {}

void PrepareMemory(void*, std::size_t) {}

void WriteStandardError(const char* text, std::size_t size) {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
  SysError ignored;
  WriteAll(reinterpret_cast<FileHandle>(handle), text, size, &ignored);
}

long ProcessId() { return static_cast<long>(GetCurrentProcessId()); }

void RepairStandardDescriptors() {}

void InstallInterruptHandler(void (*handler)()) {
  g_handler = handler;
  CatchUnlessIgnored(SIGTERM);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

SignalsBlocked::SignalsBlocked() { (void)saved_; }
SignalsBlocked::~SignalsBlocked() = default;

void BecomeWorkerThread() {}

StepGuard::StepGuard() {
  if (g_handler_thread == GetCurrentThreadId()) return;
  AcquireSRWLockExclusive(&g_step_lock);
  held_ = true;
}

StepGuard::~StepGuard() {
  if (held_) ReleaseSRWLockExclusive(&g_step_lock);
}

namespace {

struct HashState {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

}  // namespace

bool Sha256::Available() { return true; }

// CNG's SHA-256 fails only where the system lacks it, which no supported
// Windows does; Add feeds a block larger than a ULONG in parts.
Sha256::Sha256() : state_(new HashState) {
  HashState* state = static_cast<HashState*>(state_);
  BCryptOpenAlgorithmProvider(&state->algorithm, BCRYPT_SHA256_ALGORITHM,
                              nullptr, 0);
  BCryptCreateHash(state->algorithm, &state->hash, nullptr, 0, nullptr, 0, 0);
}

Sha256::~Sha256() {
  HashState* state = static_cast<HashState*>(state_);
  if (state->hash != nullptr) BCryptDestroyHash(state->hash);
  if (state->algorithm != nullptr) {
    BCryptCloseAlgorithmProvider(state->algorithm, 0);
  }
  delete state;
}

void Sha256::Add(const void* data, std::size_t size) {
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ULONG part =
        static_cast<ULONG>(std::min<std::size_t>(size, std::size_t{1} << 30));
    BCryptHashData(static_cast<HashState*>(state_)->hash,
                   const_cast<PUCHAR>(bytes), part, 0);
    bytes += part;
    size -= part;
  }
}

void Sha256::Finish(unsigned char digest[kDigestSize]) {
  BCryptFinishHash(static_cast<HashState*>(state_)->hash, digest,
                   static_cast<ULONG>(kDigestSize), 0);
}

}  // namespace platform
}  // namespace casegen
