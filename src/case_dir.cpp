#include "case_dir.h"

#include <map>
#include <string>
#include <vector>

#include "interrupt.h"
#include "names.h"
#include "platform.h"
#include "sys_status.h"
#include "text.h"

namespace casegen {
namespace {

using platform::SysError;

// A failure of a call that may meet an absent name, which is no failure.
bool Failed(bool ok, const SysError& error) {
  return !ok && !platform::IsNotFound(error);
}

// What a killed run left of one case: the tool's own names, each a plain
// file.
struct Leftovers {
  std::vector<std::string> temps;
  bool temp[2] = {false, false};  // a temporary of the role stands
  bool old[2] = {false, false};
  bool absent[2] = {false, false};
};

struct Scan {
  std::map<std::int64_t, Leftovers> cases;
  std::vector<std::string>* warnings;
};

bool CollectLeftover(const char* entry, void* context) {
  Scan& scan = *static_cast<Scan*>(context);
  const std::string name = entry;
  OwnName own;
  if (!ParseOwnName(name, &own) || own.kind == NameKind::kCaseFile) {
    return true;
  }
  if (platform::KindOf(entry) != platform::FileKind::kRegular) {
    scan.warnings->push_back(ShownName(name) +
                             " is not a plain file: left as it is");
    return true;
  }
  Leftovers& left = scan.cases[own.case_number];
  switch (own.kind) {
    case NameKind::kTemp:
      left.temps.push_back(name);
      left.temp[own.role] = true;
      break;
    case NameKind::kSetAside:
      left.old[own.role] = true;
      break;
    case NameKind::kAbsentMark:
      left.absent[own.role] = true;
      break;
    case NameKind::kCaseFile:
      break;
  }
  return true;
}

Status RecoveryFailure(const char* doing, const std::string& name,
                       const SysError& error) {
  std::string hint;
  if (platform::IsRemovalForbidden(error)) {
    hint =
        " (the directory forbids removing files: allow it, then run "
        "casegen there again)";
  }
  return SystemFailure("cannot " + std::string(doing) + " " + ShownName(name) +
                           " left by an interrupted run",
                       error, hint);
}

// The warning for a file at a case name that the killed run did not put
// there.
std::string NotPutThere(const std::string& name) {
  return ShownName(name) +
         " was not put there by the interrupted run: left as it is";
}

// Removes the role's absent mark where one stands.
Status RemoveAbsentMark(std::int64_t case_number, CaseRole x,
                        const Leftovers& left) {
  SysError e;
  const std::string name = AbsentMarkName(case_number, x);
  if (left.absent[x] && Failed(platform::Remove(name.c_str(), &e), e)) {
    return RecoveryFailure("remove the absent mark", name, e);
  }
  return Status();
}

Status RemoveTemporaries(const Leftovers& left) {
  SysError e;
  for (const std::string& temp : left.temps) {
    if (Failed(platform::Remove(temp.c_str(), &e), e)) {
      return RecoveryFailure("remove the temporary", temp, e);
    }
  }
  return Status();
}

Status RecoverCase(std::int64_t case_number, const Leftovers& left,
                   const bool recorded_absent[2],
                   std::vector<std::string>* warnings) {
  SysError e;
  // A set-aside old file says the role's old file was there, whatever a
  // record says.
  bool absent[2];
  for (CaseRole x : {kInputFile, kAnswerFile}) {
    absent[x] = !left.old[x] && (left.absent[x] || recorded_absent[x]);
  }
  const bool mid_commit = left.old[0] || left.old[1] || absent[0] || absent[1];
  if (mid_commit) {
    // Temporary files outlive every step of a commit until both new files
    // are in place; so with one still here, the old pair goes back.
    const bool undo = !left.temps.empty();
    for (CaseRole x : {kInputFile, kAnswerFile}) {
      const std::string name = CaseFileName(case_number, x);
      const std::string old_name = SetAsideName(case_number, x);
      if (left.old[x]) {
        // Set aside and its new file never placed (the temporary stands):
        // a file at the name came after the kill, and is kept.
        const bool kept =
            undo && left.temp[x] &&
            platform::KindOf(name.c_str()) != platform::FileKind::kAbsent;
        if (kept) warnings->push_back(NotPutThere(name));
        if (undo && !kept) {
          if (Failed(platform::Rename(old_name.c_str(), name.c_str(), &e), e)) {
            return RecoveryFailure("restore the old file from", old_name, e);
          }
        } else if (Failed(platform::Remove(old_name.c_str(), &e), e)) {
          return RecoveryFailure("remove", old_name, e);
        }
      }
      // The new file goes where the old one was absent only if the killed
      // run put it there: a plain file, and its temporary gone (placing it
      // is what takes the temporary's name away). Anything else at the name
      // came after the kill.
      const bool there =
          absent[x] && undo &&
          platform::KindOf(name.c_str()) == platform::FileKind::kRegular;
      if (there && left.temp[x]) {
        warnings->push_back(NotPutThere(name));
      } else if (there && Failed(platform::Remove(name.c_str(), &e), e)) {
        return RecoveryFailure("remove the new", name, e);
      }
      Status removed = RemoveAbsentMark(case_number, x, left);
      if (!removed.ok()) return removed;
    }
  }
  return RemoveTemporaries(left);
}

// What a killed run left of the commit its record names, where that pair
// was unnamed: no temporary tells whether the commit finished, so the
// files at the case's names do. Once both hold the new files, it did; and
// it began where a set-aside or absent mark stands, or where the new input
// stands without an answer. Otherwise the old pair is put back as after a
// named commit, and a new file goes only where it is the run's own and its
// old one was absent; a file that is not the run's stays where it is.
Status RecoverUnnamedCase(const CommitRecord& record, const Leftovers& left,
                          std::vector<std::string>* warnings) {
  SysError e;
  const std::int64_t case_number = record.case_number;
  std::string name[2], old_name[2];
  bool ours[2];
  for (CaseRole x : {kInputFile, kAnswerFile}) {
    name[x] = CaseFileName(case_number, x);
    old_name[x] = SetAsideName(case_number, x);
    ours[x] = platform::HoldsFile(name[x].c_str(), record.identity[x]);
  }
  const bool committed = ours[kInputFile] && ours[kAnswerFile];
  const bool begun =
      left.old[0] || left.old[1] || left.absent[0] || left.absent[1] ||
      (ours[kInputFile] && platform::KindOf(name[kAnswerFile].c_str()) ==
                               platform::FileKind::kAbsent);
  const bool undo = begun && !committed;
  for (CaseRole x : {kInputFile, kAnswerFile}) {
    // A file at the name that the run did not put there came after the
    // kill (once an old file is set aside, or where it was absent, only
    // the run's own comes to the name), and is kept.
    const bool taken = !ours[x] && platform::KindOf(name[x].c_str()) !=
                                       platform::FileKind::kAbsent;
    if (undo && (left.old[x] || record.absent[x]) && taken) {
      warnings->push_back(NotPutThere(name[x]));
    }
    if (undo && left.old[x] && !taken) {
      if (Failed(platform::Rename(old_name[x].c_str(), name[x].c_str(), &e),
                 e)) {
        return RecoveryFailure("restore the old file from", old_name[x], e);
      }
    } else if (undo && record.absent[x] && ours[x]) {
      if (Failed(platform::Remove(name[x].c_str(), &e), e)) {
        return RecoveryFailure("remove the new", name[x], e);
      }
    } else if (left.old[x] &&
               Failed(platform::Remove(old_name[x].c_str(), &e), e)) {
      return RecoveryFailure("remove", old_name[x], e);
    }
    Status removed = RemoveAbsentMark(case_number, x, left);
    if (!removed.ok()) return removed;
  }
  return RemoveTemporaries(left);
}

}  // namespace

Status EnterDirectory(const std::string& directory) {
  SysError error;
  if (!platform::ChangeDirectory(directory.c_str(), &error)) {
    return SystemFailure("cannot enter the directory " + Shown(directory),
                         error);
  }
  SetShownDirectory(directory);
  return Status();
}

Status ForEachCaseDirectoryName(bool (*visit)(const char* name, void* context),
                                void* context) {
  SysError error;
  if (!platform::ForEachName(visit, context, &error)) {
    return SystemFailure("cannot list the case directory", error);
  }
  return Status();
}

Status TakeCaseDirectory(DirectoryLock* lock,
                         std::vector<std::string>* warnings) {
  switch (lock->Lock()) {
    case LockResult::kLocked: {
      const std::string& record = lock->found_record();
      Status status = RecoverCaseFiles(warnings, record);
      if (!status.ok()) {
        // What is left still needs the record: the next run reads it.
        KeepLockFile();
        return status;
      }
      // This run's commits reuse case numbers: the killed run's record must
      // not outlive the recovery it served.
      if (!record.empty() && record != FormatCommitRecord(CommitRecord())) {
        return WriteLockRecord(CommitRecord());
      }
      return Status();
    }
    case LockResult::kBusy:
      return Status::IoError(
          "another run is writing case files in this directory");
    case LockResult::kNotAFile:
      return Status::IoError(
          "cannot lock the directory: " + ShownName(kLockName) +
          " is not a plain file (a link, a directory or a device); remove it");
    case LockResult::kFailed:
      return lock->failure();
    case LockResult::kUnsupported:
      warnings->push_back(
          "the file system cannot lock " + ShownName(kLockName) +
          ": running unlocked, so another run could mix its pairs with "
          "this one's, and what a killed run left is not put right");
      return Status();
    case LockResult::kNoWrite:
      // Nothing can be written here; the first case file says why.
      return Status();
  }
  return Status();
}

Status RecoverCaseFiles(std::vector<std::string>* warnings,
                        const std::string& record) {
  std::vector<CommitRecord> commits;
  if (!record.empty() && !ParseCommitRecords(record, &commits)) {
    commits.clear();  // not one of the tool's records: no case
  }
  Scan scan;
  scan.warnings = warnings;
  Status listed = ForEachCaseDirectoryName(CollectLeftover, &scan);
  if (!listed.ok()) return listed;
  for (const CommitRecord& commit : commits) {
    if (!commit.unnamed || commit.case_number <= 0) continue;
    Status status =
        RecoverUnnamedCase(commit, scan.cases[commit.case_number], warnings);
    if (!status.ok()) return status;
    scan.cases.erase(commit.case_number);
  }
  // The record's cases follow one another.
  const std::int64_t first = commits.empty() ? 0 : commits.front().case_number;
  const bool none[2] = {false, false};
  for (const auto& [case_number, left] : scan.cases) {
    const bool recorded =
        first > 0 && case_number >= first &&
        case_number - first < static_cast<std::int64_t>(commits.size());
    Status status = RecoverCase(
        case_number, left,
        recorded ? commits[static_cast<std::size_t>(case_number - first)].absent
                 : none,
        warnings);
    if (!status.ok()) return status;
  }
  return Status();
}

namespace {

struct StaleScan {
  std::int64_t cases;
  bool remove;
  StaleCases* stale;
  OwnName first, last;
  std::string failed_name;
  SysError error;
};

// Orders case files by number, .in before .out.
bool Before(const OwnName& a, const OwnName& b) {
  return a.case_number != b.case_number ? a.case_number < b.case_number
                                        : a.role < b.role;
}

bool VisitStale(const char* entry, void* context) {
  StaleScan& scan = *static_cast<StaleScan*>(context);
  OwnName own;
  if (!ParseOwnName(entry, &own) || own.kind != NameKind::kCaseFile ||
      own.case_number <= scan.cases ||
      platform::KindOf(entry) != platform::FileKind::kRegular) {
    return true;
  }
  StaleCases& stale = *scan.stale;
  ++stale.files;
  if (scan.remove) {
    if (!platform::Remove(entry, &scan.error)) {
      scan.failed_name = entry;
      return false;
    }
    ++stale.removed;
    return true;
  }
  if (stale.files == 1 || Before(own, scan.first)) scan.first = own;
  if (stale.files == 1 || Before(scan.last, own)) scan.last = own;
  return true;
}

}  // namespace

namespace {

// One scan that finds the stale case files and, with `remove`, removes
// them as it meets them.
Status ScanStaleCases(std::int64_t cases, bool remove, StaleCases* stale) {
  *stale = StaleCases();
  StaleScan scan{cases, remove, stale, {}, {}, {}, {}};
  Status listed = ForEachCaseDirectoryName(VisitStale, &scan);
  if (!listed.ok()) return listed;
  if (!scan.failed_name.empty()) {
    return SystemFailure("cannot remove " + ShownName(scan.failed_name),
                         scan.error);
  }
  if (stale->files > stale->removed) {
    stale->first = CaseFileName(scan.first.case_number, scan.first.role);
    stale->last = CaseFileName(scan.last.case_number, scan.last.role);
  }
  return Status();
}

}  // namespace

Status FindStaleCases(std::int64_t cases, StaleCases* stale) {
  return ScanStaleCases(cases, false, stale);
}

Status RemoveStaleCases(std::int64_t cases, StaleCases* stale) {
  return ScanStaleCases(cases, true, stale);
}

Status SyncCaseDirectory() {
  platform::SysError error;
  if (platform::SyncDirectory(".", &error)) return Status();
  // The directory as the user gave it, "out/" for -C out.
  const std::string shown = ShownName("");
  return SystemFailure("cannot write the names in " +
                           (shown.empty() ? std::string(".") : shown) +
                           " to the disk",
                       error);
}

}  // namespace casegen
