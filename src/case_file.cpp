#include "case_file.h"

#include <atomic>
#include <cassert>
#include <string>

#include "sys_status.h"

namespace casegen {
namespace {

using platform::SysError;

constexpr std::memory_order kPublish = kJournalStore;
constexpr std::memory_order kRead = kJournalLoad;

// For the assertions: a pair's commit has begun and not ended.
std::atomic<bool> g_committing{false};

// What a message adds where a file could not be put right: what the user
// can do about it.
std::string LeftForLater(const SysError& error) {
  if (platform::IsRemovalForbidden(error)) {
    return "; the directory forbids removing files: allow it, then run "
           "casegen there again to put the case right";
  }
  return "; the next run in this directory puts it right";
}

}  // namespace

CasePair::CasePair(std::int64_t case_number, bool sync)
    : case_number_(case_number),
      sync_(sync),
      journal_(TakeJournal(case_number)) {
  for (CaseRole x : {kInputFile, kAnswerFile}) {
    final_[x] = CaseFileName(case_number, x);
  }
}

CasePair::~CasePair() {
  (void)Undo();
  if (committing_) g_committing.store(false);
  ReleaseJournal(journal_);
}

Status CasePair::Failure(const char* doing, CaseRole which,
                         SysError error) const {
  return SystemFailure(
      "cannot " + std::string(doing) + " " + ShownName(final_[which]), error);
}

Status CasePair::Create(CaseRole which) {
  assert(file_[which] == platform::kNoFile && !complete_[which]);
  assert(which == kInputFile || complete_[kInputFile]);
  assert(steps_done_ == 0);
  // Unnamed files need the run's record to be recovered from a kill.
  if (which == kInputFile ? CanWriteLockRecord() : unnamed_) {
    if (platform::CreateUnnamed(&file_[which])) {
      unnamed_ = true;
      platform::KeepModeOf(file_[which], final_[which].c_str());
      return Status();
    }
    if (which == kAnswerFile) {
      Status named = NameUnnamedInput();
      if (!named.ok()) return named;
    }
  }
  return CreateNamed(which);
}

Status CasePair::CreateNamed(CaseRole which) {
  Journal& j = *journal_;
  for (std::int64_t attempt = 0;; ++attempt) {
    const std::string name =
        TempName(case_number_, which, platform::ProcessId(), attempt);
    // The name is in the journal before the file exists, so that no moment
    // has a temporary file that an interrupt would leave behind; and the
    // file is made as one step, so that a handler on another thread
    // (Windows) either sees it made or keeps it from being made.
    UndoStep step;
    NoteTemporary(j, which, name);
    SysError error;
    platform::CreateResult made =
        which == kInputFile && unnamed_
            ? platform::LinkUnnamed(file_[which], name.c_str(), &error)
            : platform::CreateExclusive(name.c_str(), &file_[which], &error);
    switch (made) {
      case platform::CreateResult::kCreated:
        temp_[which] = name;
        if (which == kInputFile && unnamed_) return Status();
        platform::KeepModeOf(file_[which], final_[which].c_str());
        return Status();
      case platform::CreateResult::kExists:
        // Left by an earlier process with the same id: try the next name.
        j.temp_used[which].store(false, kPublish);
        if (attempt < 100) continue;
        return Failure("create", which, SysError{});
      case platform::CreateResult::kFailed:
        j.temp_used[which].store(false, kPublish);
        return Failure("create", which, error);
    }
  }
}

Status CasePair::NameUnnamedInput() {
  assert(unnamed_ && complete_[kInputFile]);
  // On the disk before the name is.
  if (!settled_[kInputFile]) {
    Status synced = Settle(kInputFile);
    if (!synced.ok()) return synced;
  }
  Status named = CreateNamed(kInputFile);
  unnamed_ = false;
  if (!named.ok()) return named;
  const platform::FileHandle file = file_[kInputFile];
  file_[kInputFile] = platform::kNoFile;
  SysError error;
  if (!platform::CloseFile(file, &error)) {
    return Failure("write", kInputFile, error);
  }
  return Status();
}

Status CasePair::Write(CaseRole which, const char* data, std::size_t size) {
  assert(file_[which] != platform::kNoFile);
  SysError error;
  if (!platform::WriteAll(file_[which], data, size, &error)) {
    return Failure("write", which, error);
  }
  return Status();
}

Status CasePair::Close(CaseRole which) {
  assert(file_[which] != platform::kNoFile && !complete_[which]);
  complete_[which] = true;
  if (sync_later_) {
    platform::StartSync(file_[which]);
  } else {
    Status settled = Settle(which);
    if (!settled.ok()) return settled;
  }
  if (unnamed_) {
    // Closed once it is placed; known by its identity meanwhile (which a
    // sync leaves as it is).
    SysError error;
    if (!platform::IdentityOf(file_[which], &identity_[which], &error)) {
      return Failure("write", which, error);
    }
  }
  return Status();
}

void CasePair::SyncLater() {
  assert(!complete_[kInputFile] && file_[kInputFile] == platform::kNoFile);
  sync_later_ = sync_;
}

Status CasePair::SyncFiles() {
  assert(complete_[kInputFile] && complete_[kAnswerFile]);
  for (CaseRole x : {kInputFile, kAnswerFile}) {
    if (settled_[x]) continue;
    Status settled = Settle(x);
    if (!settled.ok()) return settled;
  }
  return Status();
}

Status CasePair::Settle(CaseRole which) {
  assert(file_[which] != platform::kNoFile && !settled_[which]);
  settled_[which] = true;
  SysError error;
  // On this file's own thread, so that the pairs in flight sync at once.
  if (sync_ && !platform::SyncFile(file_[which], &error)) {
    return SystemFailure(
        "cannot write " + ShownName(final_[which]) + " to the disk", error);
  }
  if (unnamed_) return Status();
  const platform::FileHandle file = file_[which];
  file_[which] = platform::kNoFile;
  if (!platform::CloseFile(file, &error)) return Failure("write", which, error);
  return Status();
}

Status CasePair::MarkAbsent(CaseRole x) {
  Journal& j = *journal_;
  SysError error;
  platform::FileHandle mark;
  switch (platform::CreateExclusive(j.absent_name[x], &mark, &error)) {
    case platform::CreateResult::kCreated:
      if (!platform::CloseFile(mark, &error)) {
        return Failure("replace", x, error);
      }
      j.aside[x].store(Journal::kAsideMarked, kPublish);
      return Status();
    case platform::CreateResult::kExists:
      if (platform::KindOf(j.absent_name[x]) != platform::FileKind::kRegular) {
        return Status::IoError("cannot replace " + ShownName(final_[x]) + ": " +
                               ShownName(j.absent_name[x]) + " is in the way");
      }
      // A mark saying the same thing.
      j.aside[x].store(Journal::kAsideMarked, kPublish);
      return Status();
    case platform::CreateResult::kFailed:
      return Failure("replace", x, error);
  }
  return Status();
}

namespace {

// The failure of a commit whose record could not be kept.
Status RecordFailure(const std::string& names, const Status& kept) {
  return Status::IoError("cannot replace " + names + ": " + kept.message());
}

}  // namespace

CommitRecord CasePair::Record() const {
  CommitRecord record;
  record.case_number = case_number_;
  record.unnamed = unnamed_;
  for (CaseRole x : {kInputFile, kAnswerFile}) {
    record.absent[x] = recorded_[x];
    record.identity[x] = identity_[x];
  }
  return record;
}

Status CasePair::RecordAbsent() {
  if (batch_ != nullptr) return batch_->Rewrite(batch_index_, Record());
  Status kept = WriteLockRecord(Record());
  if (kept.ok() && sync_) kept = SyncLockRecord();
  if (!kept.ok()) {
    return RecordFailure(ShownName(final_[kInputFile]) + " and " +
                             ShownName(final_[kAnswerFile]),
                         kept);
  }
  return Status();
}

Status PairBatch::Add(CasePair& pair) {
  assert(records_.size() < kMostRecordedPairs && pair.batch_ == nullptr);
  assert(pair.complete_[kInputFile] && pair.complete_[kAnswerFile]);
  assert(pair.steps_done_ == 0);
  assert(records_.empty() ||
         pair.case_number_ == records_.back().case_number + 1);
  Status looked = pair.LookAtNames();
  if (!looked.ok()) return looked;
  // Where no record is kept, absent marks say it (CasePair::RunStep).
  for (CaseRole y : {kInputFile, kAnswerFile}) {
    pair.recorded_[y] = pair.old_kind_[y] == platform::FileKind::kAbsent &&
                        CanWriteLockRecord();
  }
  needed_ = needed_ || pair.unnamed_ || pair.recorded_[kInputFile] ||
            pair.recorded_[kAnswerFile];
  if (records_.empty()) {
    first_names_ = ShownName(pair.final_[kInputFile]) + " and " +
                   ShownName(pair.final_[kAnswerFile]);
  }
  pair.batch_ = this;
  pair.batch_index_ = records_.size();
  records_.push_back(pair.Record());
  return Status();
}

Status PairBatch::Write() {
  if (!needed_ || !CanWriteLockRecord()) return Status();
  Status kept = Keep();
  return kept.ok() ? kept : RecordFailure(first_names_, kept);
}

Status PairBatch::Rewrite(std::size_t index, const CommitRecord& record) {
  assert(index < records_.size());
  records_[index] = record;
  Status kept = Keep();
  if (kept.ok()) return kept;
  return RecordFailure(
      ShownName(CaseFileName(record.case_number, kInputFile)) + " and " +
          ShownName(CaseFileName(record.case_number, kAnswerFile)),
      kept);
}

Status PairBatch::Keep() {
  Status kept = WriteLockRecord(records_);
  if (kept.ok() && sync_) kept = SyncLockRecord();
  return kept;
}

Status CasePair::LookAtNames() {
  const Journal& j = *journal_;
  // A directory under either name would be moved, not replaced, and
  // a read-only file could be set aside but not removed: refuse both
  // before anything is set aside.
  for (CaseRole y : {kInputFile, kAnswerFile}) {
    old_kind_[y] = platform::KindOf(j.final_name[y]);
    if (old_kind_[y] == platform::FileKind::kDirectory) {
      return Failure("replace", y, platform::DirectoryError());
    }
    if (platform::IsReadOnly(j.final_name[y])) {
      return Status::IoError("cannot replace " + ShownName(final_[y]) +
                             ": the file is read-only");
    }
    // Recovery leaves a set-aside name that is not a plain file as
    // it stands; an old file is never renamed over it.
    if (old_kind_[y] != platform::FileKind::kAbsent &&
        platform::KindOf(j.old_name[y]) != platform::FileKind::kAbsent) {
      return Status::IoError("cannot replace " + ShownName(final_[y]) + ": " +
                             ShownName(j.old_name[y]) + " is in the way");
    }
    // The new file would land on the other spelling, a file that
    // is not the tool's.
    std::string other;
    if (platform::OtherSpelling(j.final_name[y], &other)) {
      return Status::IoError("cannot replace " + ShownName(final_[y]) + ": " +
                             ShownName(other) +
                             " stands under another spelling of "
                             "that name");
    }
  }
  return Status();
}

Status CasePair::RunStep(Step step) {
  Journal& j = *journal_;
  SysError error;
  switch (step) {
    case Step::kSetAsideInput:
    case Step::kSetAsideAnswer: {
      const CaseRole x =
          step == Step::kSetAsideInput ? kInputFile : kAnswerFile;
      if (step == Step::kSetAsideInput) {
        // A batch has looked already, before its record.
        if (batch_ == nullptr) {
          Status looked = LookAtNames();
          if (!looked.ok()) return looked;
        }
        // No temporary name tells a killed run's next run that this
        // commit did not finish: the record does, before anything moves.
        // (A batch's record did, where the pair is in one.)
        if (unnamed_ && batch_ == nullptr) {
          for (CaseRole y : {kInputFile, kAnswerFile}) {
            recorded_[y] = old_kind_[y] == platform::FileKind::kAbsent;
          }
          Status recorded = RecordAbsent();
          if (!recorded.ok()) return recorded;
        }
      }
      UndoStep guard;
      j.phase[x].store(Journal::kSettingAside, kPublish);
      // A name found absent by the look above is not renamed aside: the
      // rename could only fail to find it, and it would come no nearer to
      // the placing than the look does.
      const bool seen_absent = old_kind_[x] == platform::FileKind::kAbsent;
      if (!seen_absent &&
          platform::Rename(j.final_name[x], j.old_name[x], &error)) {
        j.aside[x].store(Journal::kAsideOld, kPublish);
      } else if (!seen_absent && !platform::IsNotFound(error)) {
        return Failure("replace", x, error);
      } else if (CanWriteLockRecord()) {
        // The run's record says it, in one write for the pair (below).
        j.aside[x].store(Journal::kAsideRecorded, kPublish);
      } else {
        Status marked = MarkAbsent(x);
        if (!marked.ok()) return marked;
      }
      if (x != kAnswerFile) return Status();
      // One write for the pair: where the files are unnamed or the pair's
      // batch recorded it, only if an old file went between the look and
      // its rename.
      bool differs = false;
      for (CaseRole y : {kInputFile, kAnswerFile}) {
        const bool absent = j.aside[y].load(kRead) == Journal::kAsideRecorded;
        differs = differs || absent != recorded_[y];
        recorded_[y] = absent;
      }
      if (unnamed_ || batch_ != nullptr
              ? differs
              : recorded_[kInputFile] || recorded_[kAnswerFile]) {
        return RecordAbsent();
      }
      return Status();
    }
    case Step::kPlaceInput:
    case Step::kPlaceAnswer: {
      const CaseRole x = step == Step::kPlaceInput ? kInputFile : kAnswerFile;
      UndoStep guard;
      j.phase[x].store(Journal::kPlacing, kPublish);
      if (unnamed_) {
        // A name that is taken is not this run's: the undo must not take
        // it for the new file.
        switch (platform::LinkUnnamed(file_[x], j.final_name[x], &error)) {
          case platform::CreateResult::kCreated:
            break;
          case platform::CreateResult::kExists:
            j.phase[x].store(Journal::kSettingAside, kPublish);
            return Status::IoError("cannot replace " + ShownName(final_[x]) +
                                   ": another file came to that name");
          case platform::CreateResult::kFailed:
            j.phase[x].store(Journal::kSettingAside, kPublish);
            return Failure("replace", x, error);
        }
        const platform::FileHandle file = file_[x];
        file_[x] = platform::kNoFile;
        if (!platform::CloseFile(file, &error)) {
          return Failure("write", x, error);
        }
      } else if (!platform::Rename(j.temp_name[x], j.final_name[x], &error)) {
        return Failure("replace", x, error);
      }
      j.temp_used[x].store(false, kPublish);
      if (x == kAnswerFile) j.committed.store(true, kPublish);
      return Status();
    }
    case Step::kRemoveSetAside:
      return Undo();
  }
  return Status();
}

Status CasePair::CommitSteps(int steps) {
  assert(steps >= 0 && steps <= kSteps);
  assert(complete_[kInputFile] && complete_[kAnswerFile]);
  assert(unnamed_ || (file_[kInputFile] == platform::kNoFile &&
                      file_[kAnswerFile] == platform::kNoFile));
  if (!committing_ && steps > 0) {
    const bool another = g_committing.exchange(true);
    assert(!another && "one pair commits at a time");
    (void)another;
    committing_ = true;
  }
  for (; steps_done_ < steps; ++steps_done_) {
    Status status = RunStep(static_cast<Step>(steps_done_));
    if (status.ok()) continue;
    if (journal_->committed.load(kRead))
      return status;  // the new pair stands whole
    Status undo = Undo();
    if (!undo.ok()) {
      return Status::IoError(status.message() + "; " + undo.message());
    }
    return status;
  }
  return Status();
}

Status CasePair::Undo() {
  for (CaseRole x : {kInputFile, kAnswerFile}) {
    if (file_[x] != platform::kNoFile) {
      SysError ignored;
      platform::CloseFile(file_[x], &ignored);
      file_[x] = platform::kNoFile;
    }
  }
  const bool committed = journal_->committed.load(kRead);
  UndoFailure failure;
  UndoJournal(*journal_, &failure);
  // Undone before it stood whole: the next pair may commit.
  if (!committed && committing_) {
    committing_ = false;
    g_committing.store(false);
  }
  if (failure.doing == nullptr) return Status();
  // What is left may need the run's record: the next run reads it.
  KeepLockFile();
  std::string message = SystemFailure("cannot " + std::string(failure.doing) +
                                          " " + ShownName(failure.name),
                                      failure.error)
                            .message();
  if (committed) {
    message += "; the new " + ShownName(final_[kInputFile]) + " and " +
               ShownName(final_[kAnswerFile]) + " are in place";
  }
  return Status::IoError(message + LeftForLater(failure.error));
}

}  // namespace casegen
