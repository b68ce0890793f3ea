#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <algorithm>
#include <cassert>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform.h"

namespace casegen {
namespace platform {
namespace {

SysError LastError() { return SysError{GetLastError()}; }

// The error of a rename or removal refused because the name is not a plain
// file of the directory: a code of the application's own range.
constexpr DWORD kNotPlainName = 0x20000001;

// The error of a removal that met, at a name it had listed, another file
// than the one listed: the name was moved or swapped meanwhile.
constexpr DWORD kEntryChanged = 0x20000002;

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
  const std::string path = name;
  const std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) {
    return IsNamedIn(FinalPathOf("."), FinalPath(handle), name, true);
  }
  return IsNamedIn(FinalPathOf(path.substr(0, slash).c_str()),
                   FinalPath(handle), path.c_str() + slash + 1, true);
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
  if (error.code == kEntryChanged) {
    return "a name in it changed while it was being removed";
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

bool SyncFile(FileHandle file, SysError* error) {
  if (FlushFileBuffers(AsHandle(file))) return true;
  *error = LastError();
  return false;
}

void StartSync(FileHandle) {}

bool SyncFileData(FileHandle file, SysError* error) {
  return SyncFile(file, error);
}

bool SyncDirectory(const char*, SysError*) { return true; }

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

namespace {

// Sets *other to the first name that `pattern` finds, other than `name`
// itself and, with `spellings_only`, a spelling of `name`; *itself tells
// whether it met `name` itself before.
bool FindOtherSpelling(const char* pattern, const char* name,
                       bool spellings_only, std::string* other, bool* itself) {
  WIN32_FIND_DATAA entry;
  const HANDLE find = FindFirstFileA(pattern, &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  bool found = false;
  do {
    if (std::strcmp(entry.cFileName, name) == 0) {
      *itself = true;
    } else if (!spellings_only || _stricmp(entry.cFileName, name) == 0) {
      *other = entry.cFileName;
      found = true;
      break;
    }
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  return found;
}

}  // namespace

bool OtherSpelling(const char* name, std::string* other) {
  bool itself = false;
  if (FindOtherSpelling(name, name, false, other, &itself)) return true;
  if (!itself) return false;
  // Given a name that stands, wine finds that file alone, though another
  // spelling beside it is what a rename to the name lands on once the
  // first is set aside: a pattern finds every spelling (and more, which
  // are passed over), at the cost of reading the directory.
  std::string pattern = name;
  pattern.back() = '?';
  return FindOtherSpelling(pattern.c_str(), name, true, other, &itself);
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

enum class Removal { kRemoved, kGone, kFailed };

std::wstring Widened(const std::string& text) {
  const int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (size <= 0) return L"";
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, &wide[0], size);
  wide.resize(static_cast<std::size_t>(size) - 1);
  return wide;
}

// The final path of `handle`, or "" where the system cannot tell (some
// network shares).
std::wstring FinalPathWide(HANDLE handle) {
  wchar_t path[MAX_PATH * 4];
  const DWORD length = GetFinalPathNameByHandleW(
      handle, path, sizeof path / sizeof path[0], FILE_NAME_NORMALIZED);
  return length > 0 && length < sizeof path / sizeof path[0]
             ? std::wstring(path, length)
             : L"";
}

// Opens `path` itself, a link or mount point as such (never what it leads
// to), a directory too, to read its attributes, list it and remove it.
HANDLE OpenEntry(const std::wstring& path) {
  return CreateFileW(
      path.c_str(),
      DELETE | FILE_READ_ATTRIBUTES | FILE_LIST_DIRECTORY | SYNCHRONIZE,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
      nullptr);
}

// An open directory of the walk: its path, by which its entries are
// opened, and what its handle says it is.
struct WalkedDirectory {
  HANDLE handle;
  std::wstring path;
  std::wstring final_path;  // "" where unknown
  DWORD volume;
};

bool RemoveEntries(const WalkedDirectory& dir, const wchar_t* keep,
                   DWORD* code);

// Whether the final path `actual` is `parent`'s and then `leaf`: the entry
// itself, not what a link leads to (wine opens a Unix link as its target,
// whatever the flags, and shows it only in the final path). Where either
// path is unknown, the attributes and identity have to do.
bool IsEntryItself(const std::wstring& parent, const std::wstring& actual,
                   const std::wstring& leaf) {
  if (parent.empty() || actual.empty()) return true;
  std::wstring expected = parent;
  if (expected.back() != L'\\') expected += L'\\';
  expected += leaf;
  return _wcsicmp(expected.c_str(), actual.c_str()) == 0;
}

// Removes the entry `leaf` of `parent`, listed with the file id `id` (0:
// not listed), by the handle it is opened by: the handle must be the entry
// itself and the one listed, never a file that a name swapped meanwhile
// leads to. A directory is emptied first the same way.
Removal RemoveListed(const WalkedDirectory& parent, const std::wstring& leaf,
                     LONGLONG id, DWORD* code) {
  WalkedDirectory entry;
  entry.path = parent.path + L"\\" + leaf;
  entry.handle = OpenEntry(entry.path);
  if (entry.handle == INVALID_HANDLE_VALUE) {
    *code = GetLastError();
    return *code == ERROR_FILE_NOT_FOUND ? Removal::kGone : Removal::kFailed;
  }
  BY_HANDLE_FILE_INFORMATION info = {};
  bool ok = GetFileInformationByHandle(entry.handle, &info) != 0;
  entry.final_path = FinalPathWide(entry.handle);
  entry.volume = info.dwVolumeSerialNumber;
  const LONGLONG opened =
      static_cast<LONGLONG>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
  if (!ok) {
    *code = GetLastError();
  } else if (!IsEntryItself(parent.final_path, entry.final_path, leaf)) {
    ok = false;
    *code = kNotPlainName;
  } else if (id != 0 &&
             (info.dwVolumeSerialNumber != parent.volume || opened != id)) {
    ok = false;
    *code = kEntryChanged;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
             (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    ok = RemoveEntries(entry, nullptr, code);
  }
  if (ok) {
    FILE_DISPOSITION_INFO disposition = {};
    disposition.DeleteFile = TRUE;
    ok = SetFileInformationByHandle(entry.handle, FileDispositionInfo,
                                    &disposition, sizeof disposition) != 0;
    if (!ok) *code = GetLastError();
  }
  CloseHandle(entry.handle);
  return ok ? Removal::kRemoved : Removal::kFailed;
}

// Removes every entry of `dir` but `keep`, listed through its handle. The
// listing is read again until a reading finds nothing to remove, since
// entries removed while it is read may hide others from it.
bool RemoveEntries(const WalkedDirectory& dir, const wchar_t* keep,
                   DWORD* code) {
  std::vector<LONGLONG> aligned(8192);  // 64 KiB, aligned for the entries
  char* const buffer = reinterpret_cast<char*>(aligned.data());
  const DWORD size = static_cast<DWORD>(aligned.size() * sizeof aligned[0]);
  for (bool removed = true; removed;) {
    removed = false;
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(dir.handle, kind, buffer, size)) {
      kind = FileIdBothDirectoryInfo;
      for (DWORD at = 0;;) {
        const auto* entry =
            reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer + at);
        const std::wstring leaf(entry->FileName,
                                entry->FileNameLength / sizeof(wchar_t));
        if (leaf != L"." && leaf != L".." &&
            (keep == nullptr || _wcsicmp(leaf.c_str(), keep) != 0)) {
          switch (RemoveListed(dir, leaf, entry->FileId.QuadPart, code)) {
            case Removal::kRemoved:
              removed = true;
              break;
            case Removal::kGone:
              break;
            case Removal::kFailed:
              return false;
          }
        }
        if (entry->NextEntryOffset == 0) break;
        at += entry->NextEntryOffset;
      }
    }
    const DWORD last = GetLastError();
    if (last != ERROR_NO_MORE_FILES) {
      *code = last;
      return false;
    }
  }
  return true;
}

// The directory `name` is in, as the walk holds it, and the name's last
// part; false where the directory cannot be opened.
bool OpenParent(const char* name, WalkedDirectory* parent, std::wstring* leaf) {
  const std::wstring path = Widened(name);
  const std::size_t slash = path.find_last_of(L"\\/");
  *leaf = slash == std::wstring::npos ? path : path.substr(slash + 1);
  parent->path = slash == std::wstring::npos ? L"."
                 : slash == 0                ? L"\\"
                                             : path.substr(0, slash);
  if (slash == 2 && path[1] == L':') parent->path += L'\\';
  parent->handle =
      CreateFileW(parent->path.c_str(), FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (parent->handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  parent->volume = GetFileInformationByHandle(parent->handle, &info)
                       ? info.dwVolumeSerialNumber
                       : 0;
  parent->final_path = FinalPathWide(parent->handle);
  if (parent->path.back() == L'\\') parent->path.pop_back();
  return true;
}

}  // namespace

bool RemoveTree(const char* name, SysError* error) {
  WalkedDirectory parent;
  std::wstring leaf;
  if (!OpenParent(name, &parent, &leaf)) {
    *error = LastError();
    return false;
  }
  DWORD code = ERROR_SUCCESS;
  Removal removal = RemoveListed(parent, leaf, 0, &code);
  CloseHandle(parent.handle);
  if (removal == Removal::kRemoved) return true;
  *error = SysError{code};
  return false;
}

bool ClearDirectory(const char* name, const char* keep, SysError* error) {
  WalkedDirectory parent;
  std::wstring leaf;
  if (!OpenParent(name, &parent, &leaf)) {
    *error = LastError();
    return false;
  }
  WalkedDirectory dir;
  dir.path = parent.path + L"\\" + leaf;
  dir.handle = OpenEntry(dir.path);
  DWORD code = ERROR_SUCCESS;
  BY_HANDLE_FILE_INFORMATION info;
  if (dir.handle == INVALID_HANDLE_VALUE ||
      !GetFileInformationByHandle(dir.handle, &info)) {
    code = GetLastError();
  } else {
    dir.final_path = FinalPathWide(dir.handle);
    dir.volume = info.dwVolumeSerialNumber;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      code = ERROR_DIRECTORY;
    } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
               !IsEntryItself(parent.final_path, dir.final_path, leaf)) {
      code = kNotPlainName;
    } else {
      const std::wstring kept = keep != nullptr ? Widened(keep) : L"";
      RemoveEntries(dir, keep != nullptr ? kept.c_str() : nullptr, &code);
    }
  }
  if (dir.handle != INVALID_HANDLE_VALUE) CloseHandle(dir.handle);
  CloseHandle(parent.handle);
  if (code == ERROR_SUCCESS) return true;
  *error = SysError{code};
  return false;
}

bool RemoveEmptyDirectory(const char* name, SysError* error) {
  if (RemoveDirectoryA(name)) return true;
  *error = LastError();
  return false;
}

bool RealPath(const char* name, std::string* path, SysError* error) {
  const HANDLE handle = CreateFileA(
      name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = LastError();
    return false;
  }
  std::string resolved = FinalPath(handle);
  CloseHandle(handle);
  if (resolved.empty()) {
    *error = SysError{ERROR_PATH_NOT_FOUND};
    return false;
  }
  // The form the A functions take: "C:\..." or "\\server\...".
  if (resolved.compare(0, 8, "\\\\?\\UNC\\") == 0) {
    resolved.erase(2, 6);
  } else if (resolved.compare(0, 4, "\\\\?\\") == 0) {
    resolved.erase(0, 4);
  }
  *path = resolved;
  return true;
}

bool IsSameOrInside(const std::string& inner, const std::string& outer) {
  if (inner.size() < outer.size() ||
      _strnicmp(inner.c_str(), outer.c_str(), outer.size()) != 0) {
    return false;
  }
  return inner.size() == outer.size() ||
         (!outer.empty() && outer.back() == '\\') ||
         inner[outer.size()] == '\\';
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
  if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND) {
      *error = LastError();
      return ReadResult::kFailed;
    }
  }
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

bool IsTerminal(std::FILE* stream) {
  const HANDLE handle =
      reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) == FILE_TYPE_CHAR &&
         GetConsoleMode(handle, &mode) != 0;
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

struct ThreadStart {
  void (*run)(void*);
  void* context;
};

DWORD WINAPI RunThread(void* start) {
  const ThreadStart what = *static_cast<ThreadStart*>(start);
  delete static_cast<ThreadStart*>(start);
  what.run(what.context);
  return 0;
}

}  // namespace

bool StartThread(void (*run)(void*), void* context, std::size_t stack_bytes,
                 Thread* thread) {
  auto* start = new (std::nothrow) ThreadStart{run, context};
  if (start == nullptr) return false;
  // The size reserved, not committed: a page at a time as the thread
  // grows into it.
  const HANDLE handle =
      CreateThread(nullptr, stack_bytes, RunThread, start,
                   STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == nullptr) {
    delete start;
    return false;
  }
  thread->id = reinterpret_cast<std::uintptr_t>(handle);
  return true;
}

void JoinThread(Thread thread) {
  const HANDLE handle = reinterpret_cast<HANDLE>(thread.id);
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
}

std::vector<int> GivenProcessors() {
  std::vector<int> processors;
  DWORD_PTR given = 0;
  DWORD_PTR system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &given, &system)) {
    return processors;
  }
  for (int processor = 0; processor < static_cast<int>(8 * sizeof given);
       ++processor) {
    if ((given >> processor) & 1) processors.push_back(processor);
  }
  return processors;
}

int CurrentProcessor() { return static_cast<int>(GetCurrentProcessorNumber()); }

bool KeepThreadOn(int processor) {
  if (processor < 0 || processor >= static_cast<int>(8 * sizeof(DWORD_PTR))) {
    return false;
  }
  return SetThreadAffinityMask(GetCurrentThread(), DWORD_PTR{1} << processor) !=
         0;
}

void* OpenLibrary(const char* name, std::string* reason) {
  HMODULE library = LoadLibraryA(name);
  if (library == nullptr) *reason = ErrorText(SysError{GetLastError()});
  return reinterpret_cast<void*>(library);
}

void* LibraryFunction(void* library, const char* name) {
  return reinterpret_cast<void*>(
      GetProcAddress(static_cast<HMODULE>(library), name));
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
