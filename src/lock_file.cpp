#include "lock_file.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "file_reader.h"
#include "interrupt.h"
#include "names.h"
#include "numbers.h"
#include "sys_status.h"

namespace casegen {
namespace {

using platform::FileHandle;
using platform::SysError;

constexpr char kNamedPrefix[] = "absent ";
constexpr char kUnnamedPrefix[] = "unnamed ";
constexpr int kCaseDigits = 19;
constexpr int kIdentityDigits = 20;  // 2^64 - 1
static_assert(sizeof kNamedPrefix - 1 + kCaseDigits + 4 == kNamedRecordSize);
static_assert(sizeof kUnnamedPrefix - 1 + kCaseDigits + 4 +
                  6 * (kIdentityDigits + 1) ==
              kUnnamedRecordSize);

// The held lock file, for the run's record: set while a DirectoryLock
// holds one of the tool's own.
std::atomic<FileHandle> g_own_file{platform::kNoFile};

// How often the name is opened and locked again while it changes under the
// run (another run making it, or removing it as it ends), a millisecond
// apart; a lock file that stays empty that long is a killed run's.
constexpr int kAttempts = 200;

// The size of the held file's record, as Lock found it and each
// WriteLockRecord leaves it: a shorter record is cut to its own size.
std::size_t g_record_size = 0;

// Whether the held file holds what the tool's own does: the mark alone, or
// the mark and a record the tool writes (then in *record).
bool ReadOwnContents(FileHandle file, std::uint64_t size, std::string* record) {
  if (size < kLockMarkSize || size > kLockMarkSize + kLargestRecordSize) {
    return false;
  }
  char text[kLockMarkSize + kLargestRecordSize];
  if (!platform::ReadAt(file, 0, text, static_cast<std::size_t>(size)) ||
      std::memcmp(text, kLockMark, kLockMarkSize) != 0) {
    return false;
  }
  const std::string tail(text + kLockMarkSize,
                         static_cast<std::size_t>(size) - kLockMarkSize);
  std::vector<CommitRecord> parsed;
  if (!tail.empty() && !ParseCommitRecords(tail, &parsed)) return false;
  *record = tail;
  return true;
}

// Appends `number` in `digits` digits, zeros first. Not printf: it would
// bring its pages of the C library into the run's memory.
void AppendDigits(std::uint64_t number, int digits, std::string* text) {
  const std::string shown = std::to_string(number);
  text->append(static_cast<std::size_t>(digits) - shown.size(), '0');
  *text += shown;
}

// Reads the `digits` digits at text[at..) as a number.
template <typename Integer>
bool ReadDigits(const std::string& text, std::size_t at, int digits,
                Integer* number) {
  return ParseDecimal(std::string_view(text).substr(
                          at, static_cast<std::size_t>(digits)),
                      DecimalForm{false, true}, number) == ParseResult::kOk;
}

}  // namespace

std::string FormatCommitRecord(const CommitRecord& record) {
  assert(record.case_number >= 0);
  std::string text(record.unnamed ? kUnnamedPrefix : kNamedPrefix);
  AppendDigits(static_cast<std::uint64_t>(record.case_number), kCaseDigits,
               &text);
  text += ' ';
  text += record.absent[kInputFile] ? 'i' : '-';
  text += record.absent[kAnswerFile] ? 'o' : '-';
  if (record.unnamed) {
    for (CaseRole x : {kInputFile, kAnswerFile}) {
      const platform::FileIdentity& identity = record.identity[x];
      for (std::uint64_t part :
           {identity.inode, identity.written, identity.size}) {
        text += ' ';
        AppendDigits(part, kIdentityDigits, &text);
      }
    }
  }
  text += '\n';
  assert(text.size() ==
         (record.unnamed ? kUnnamedRecordSize : kNamedRecordSize));
  return text;
}

bool ParseCommitRecord(const std::string& text, CommitRecord* record) {
  const bool unnamed = text.size() == kUnnamedRecordSize;
  const std::string_view prefix = unnamed ? kUnnamedPrefix : kNamedPrefix;
  if ((!unnamed && text.size() != kNamedRecordSize) ||
      text.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  const std::size_t flags = prefix.size() + kCaseDigits + 1;
  std::int64_t number = 0;
  if (!ReadDigits(text, prefix.size(), kCaseDigits, &number) ||
      text[flags - 1] != ' ' || (text[flags] != 'i' && text[flags] != '-') ||
      (text[flags + 1] != 'o' && text[flags + 1] != '-') ||
      text.back() != '\n') {
    return false;
  }
  CommitRecord parsed;
  parsed.case_number = number;
  parsed.absent[kInputFile] = text[flags] == 'i';
  parsed.absent[kAnswerFile] = text[flags + 1] == 'o';
  parsed.unnamed = unnamed;
  std::size_t at = flags + 2;
  for (CaseRole x : {kInputFile, kAnswerFile}) {
    if (!unnamed) break;
    platform::FileIdentity& identity = parsed.identity[x];
    for (std::uint64_t* part :
         {&identity.inode, &identity.written, &identity.size}) {
      if (text[at] != ' ' || !ReadDigits(text, at + 1, kIdentityDigits, part)) {
        return false;
      }
      at += kIdentityDigits + 1;
    }
  }
  if (at != text.size() - 1) return false;
  *record = parsed;
  return true;
}

std::string FormatCommitRecords(const std::vector<CommitRecord>& records) {
  assert(!records.empty() && records.size() <= kMostRecordedPairs);
  std::string text;
  for (const CommitRecord& record : records) {
    assert(records.size() == 1 ||
           record.case_number ==
               records.front().case_number + (&record - records.data()));
    text += FormatCommitRecord(record);
  }
  return text;
}

bool ParseCommitRecords(const std::string& text,
                        std::vector<CommitRecord>* records) {
  std::vector<CommitRecord> parsed;
  for (std::size_t at = 0; at < text.size();) {
    if (parsed.size() == kMostRecordedPairs) return false;
    const std::size_t size =
        text.compare(at, sizeof kUnnamedPrefix - 1, kUnnamedPrefix) == 0
            ? kUnnamedRecordSize
            : kNamedRecordSize;
    CommitRecord record;
    if (!ParseCommitRecord(text.substr(at, size), &record)) return false;
    // Several pairs are cases one after another, from 1 up.
    if (!parsed.empty() &&
        (parsed.front().case_number < 1 ||
         parsed.back().case_number == INT64_MAX ||
         record.case_number != parsed.back().case_number + 1)) {
      return false;
    }
    parsed.push_back(record);
    at += size;
  }
  if (parsed.empty()) return false;
  *records = std::move(parsed);
  return true;
}

LockResult DirectoryLock::Lock() {
  SysError* const error = &error_;
  assert(file_ == platform::kNoFile);
  // An interrupt waits until the lock file of the run's own is known, so
  // that the handler removes one that was just made.
  InterruptsHeld held;
  // A holder removes a lock file of the tool's own before letting go of the
  // lock; so a file locked after its name went is not the lock any more,
  // and the name is opened again.
  int dangling = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // Looked at first, so that nothing but a plain file is ever opened: a
    // device or a pipe could act on an open.
    const platform::FileKind kind = platform::KindOf(kLockName);
    if (kind != platform::FileKind::kAbsent &&
        kind != platform::FileKind::kRegular) {
      return LockResult::kNotAFile;
    }
    FileHandle file = platform::kNoFile;
    bool created = false;
    switch (platform::OpenLockFile(kLockName, kLockMark, kLockMarkSize,
                                   kind == platform::FileKind::kAbsent, &file,
                                   &created, error)) {
      case platform::LockOpen::kOpened:
        break;
      case platform::LockOpen::kDangling:
        if (++dangling >= 3) return LockResult::kNotAFile;
        platform::PauseBriefly();
        continue;
      case platform::LockOpen::kGone:
        platform::PauseBriefly();
        continue;
      case platform::LockOpen::kNotAFile:
        return LockResult::kNotAFile;
      case platform::LockOpen::kNoWrite:
        return LockResult::kNoWrite;
      case platform::LockOpen::kFailed:
        return LockResult::kFailed;
    }
    SysError ignored;
    platform::LockFileFacts facts;
    if (!platform::FactsOf(file, kLockName, &facts) || !facts.plain) {
      platform::CloseFile(file, &ignored);
      return LockResult::kNotAFile;
    }
    switch (platform::LockFirstByte(file, error)) {
      case platform::ByteLock::kLocked:
        break;
      case platform::ByteLock::kBusy:
        platform::CloseFile(file, &ignored);
        return LockResult::kBusy;
      case platform::ByteLock::kUnsupported:
        platform::CloseFile(file, &ignored);
        return LockResult::kUnsupported;
      case platform::ByteLock::kFailed:
        platform::CloseFile(file, &ignored);
        return LockResult::kFailed;
    }
    if (!platform::FactsOf(file, kLockName, &facts) || !facts.named) {
      platform::CloseFile(file, &ignored);
      continue;
    }
    // An empty lock file is most likely one that another run has just
    // created and not yet marked (where it cannot be made whole first):
    // let it go for that run to lock, and look again, for a while. Still
    // empty then, it is one a run left when killed before marking it, and
    // is marked now.
    if (facts.size == 0 && !created) {
      if (attempt < kAttempts - 1) {
        platform::CloseFile(file, &ignored);
        platform::PauseBriefly();
        continue;
      }
      if (platform::WriteAt(file, 0, kLockMark, kLockMarkSize, &ignored)) {
        facts.size = kLockMarkSize;
      }
    }
    // The file is the tool's own where it holds what the tool writes and
    // has no other name (a hard link to it could lead anywhere): only then
    // is it written or removed.
    own_ =
        facts.links == 1 && ReadOwnContents(file, facts.size, &found_record_);
    file_ = file;
    if (own_) {
      g_record_size = found_record_.size();
      g_own_file.store(file);
    }
    HoldLockFileForInterrupt(own_ ? file : platform::kNoFile);
    return LockResult::kLocked;
  }
  *error = platform::TryAgainError();
  return LockResult::kFailed;
}

Status DirectoryLock::failure() const {
  return SystemFailure("cannot lock the directory with " + ShownName(kLockName),
                       error_);
}

DirectoryLock::~DirectoryLock() {
  if (file_ == platform::kNoFile) return;
  // Removed while still locked, so that no other run takes this file for
  // the lock after it goes (see Lock).
  g_own_file.store(platform::kNoFile);
  if (ReleaseLockFileFromInterrupt()) {
    platform::RemoveHeldFile(kLockName, file_);
  }
  SysError ignored;
  platform::CloseFile(file_, &ignored);
}

bool CanWriteLockRecord() { return g_own_file.load() != platform::kNoFile; }

namespace {

Status WriteRecordText(const std::string& text) {
  assert(CanWriteLockRecord());
  const FileHandle file = g_own_file.load();
  SysError error;
  if (!platform::WriteAt(file, kLockMarkSize, text.data(), text.size(),
                         &error) ||
      (text.size() < g_record_size &&
       !platform::Truncate(file, kLockMarkSize + text.size(), &error))) {
    return SystemFailure("cannot write " + ShownName(kLockName), error);
  }
  g_record_size = text.size();
  return Status();
}

}  // namespace

Status WriteLockRecord(const CommitRecord& record) {
  return WriteRecordText(FormatCommitRecord(record));
}

Status WriteLockRecord(const std::vector<CommitRecord>& records) {
  return WriteRecordText(FormatCommitRecords(records));
}

Status SyncLockRecord() {
  assert(CanWriteLockRecord());
  SysError error;
  if (!platform::SyncFileData(g_own_file.load(), &error)) {
    return SystemFailure(
        "cannot write " + ShownName(kLockName) + " to the disk", error);
  }
  return Status();
}

bool DirectoryLockHeld() { return platform::LockFileInUse(kLockName); }

bool LockFileLeftByARun() {
  std::string text;
  return ReadPlainFile(kLockName, kLockMarkSize + kLargestRecordSize, &text)
             .ok() &&
         text.compare(0, kLockMarkSize, kLockMark) == 0;
}

}  // namespace casegen
