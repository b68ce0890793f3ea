#include "case_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "case_dir.h"
#include "case_dir_test.h"
#include "platform.h"

namespace casegen {
namespace {

namespace fs = std::filesystem;

// Each test works in a fresh directory of its own (CaseDirTest).
class CaseFileTest : public CaseDirTest {
 protected:
  // With `recorded`, holds the directory as a run does, so that a commit
  // records absent old files in the lock file; otherwise nothing is held
  // and absent marks say it.
  static std::unique_ptr<DirectoryLock> Hold(bool recorded) {
    if (!recorded) return nullptr;
    auto lock = std::make_unique<DirectoryLock>();
    EXPECT_EQ(lock->Lock(), LockResult::kLocked);
    EXPECT_TRUE(CanWriteLockRecord());
    return lock;
  }

  // The directory's files but the lock file.
  static Files CaseFiles() {
    Files files = Contents();
    files.erase(kLockName);
    return files;
  }

  // Writes the new pair "new in" / "new out" up to the commit.
  static void WriteNewPair(CasePair& pair) {
    for (CaseRole which : {kInputFile, kAnswerFile}) {
      const std::string text = which == kInputFile ? "new in" : "new out";
      ASSERT_TRUE(pair.Create(which).ok());
      ASSERT_TRUE(pair.Write(which, text.data(), text.size()).ok());
      ASSERT_TRUE(pair.Close(which).ok());
    }
  }
};

using Files = CaseDirTest::Files;

const Files kNewPair = {{".1.in", "new in"}, {".1.out", "new out"}};

// The old files a case may have: both, none, or either one alone.
const Files kOldStates[] = {
    {{".1.in", "old in"}, {".1.out", "old out"}},
    {},
    {{".1.in", "old in"}},
    {{".1.out", "old out"}},
};

TEST_F(CaseFileTest, CommitPutsTheNewPairInPlaceOfAnyOldOne) {
  for (bool recorded : {false, true}) {
    for (const Files& old : kOldStates) {
      Clear();
      Put(old);
      Put({{".2.in", "other"}});
      const auto lock = Hold(recorded);
      {
        CasePair pair(1);
        WriteNewPair(pair);
        ASSERT_TRUE(pair.Commit().ok());
      }
      Files expected = kNewPair;
      expected[".2.in"] = "other";
      EXPECT_EQ(CaseFiles(), expected)
          << "old files: " << old.size() << (recorded ? ", recorded" : "");
    }
  }
}

TEST_F(CaseFileTest, DestroyingAnUncommittedPairKeepsTheOldOne) {
  for (const Files& old : kOldStates) {
    Clear();
    Put(old);
    {
      CasePair pair(1);
      ASSERT_TRUE(pair.Create(kInputFile).ok());
      ASSERT_TRUE(pair.Write(kInputFile, "half", 4).ok());
    }
    EXPECT_EQ(Contents(), old);
  }
}

TEST_F(CaseFileTest, UndoFromEveryStepRestoresTheOldPairExactly) {
  // Undone by the method, or by what the interrupt handler runs (on Windows
  // the console events reach nothing else, and wine cannot send them).
  for (bool recorded : {false, true}) {
    for (bool as_interrupt : {false, true}) {
      for (const Files& old : kOldStates) {
        for (int steps = 0; steps <= CasePair::kSteps; ++steps) {
          Clear();
          Put(old);
          const auto lock = Hold(recorded);
          {
            CasePair pair(1);
            WriteNewPair(pair);
            ASSERT_TRUE(pair.CommitSteps(steps).ok());
            if (as_interrupt) {
              UndoCaseForInterrupt();
            } else {
              ASSERT_TRUE(pair.Undo().ok());
            }
            // Once both new files stand, the commit is only finished.
            const bool placed =
                steps > static_cast<int>(CasePair::Step::kPlaceAnswer);
            EXPECT_EQ(CaseFiles(), placed ? kNewPair : old)
                << "steps " << steps << ", old files " << old.size()
                << (as_interrupt ? ", as an interrupt" : "")
                << (recorded ? ", recorded" : "");
          }
          EXPECT_EQ(CaseFiles(), steps > 3 ? kNewPair : old);
        }
      }
    }
  }
}

TEST_F(CaseFileTest, UndoRunAgainByAnInterruptKeepsWhatItPutBack) {
  // An undo that put the old input back, interrupted before it could
  // record that: the handler's undo must not take the restored file for
  // the new one.
  const Files old = kOldStates[0];
  Put(old);
  CasePair pair(1);
  WriteNewPair(pair);
  ASSERT_TRUE(
      pair.CommitSteps(static_cast<int>(CasePair::Step::kPlaceAnswer)).ok());
  fs::rename(".1.in.casegen-old", ".1.in");
  UndoCaseForInterrupt();
  EXPECT_EQ(Contents(), old);
}

TEST_F(CaseFileTest, TakenTemporaryNameIsPassedOver) {
  const std::string taken =
      ".1.in." + std::to_string(platform::ProcessId()) + ".0.tmp";
  Put({{taken, "someone's"}});
  CasePair pair(1);
  WriteNewPair(pair);
  EXPECT_EQ(pair.temp_name(kInputFile),
            ".1.in." + std::to_string(platform::ProcessId()) + ".1.tmp");
  ASSERT_TRUE(pair.Commit().ok());
  Files expected = kNewPair;
  expected[taken] = "someone's";
  EXPECT_EQ(Contents(), expected);
}

TEST_F(CaseFileTest, DirectoryUnderACaseNameFailsBeforeAnythingMoves) {
  for (const char* blocked : {".1.in", ".1.out"}) {
    Clear();
    fs::create_directory(blocked);
    const std::string other =
        blocked == std::string(".1.in") ? ".1.out" : ".1.in";
    Put({{other, "old"}});
    {
      CasePair pair(1);
      WriteNewPair(pair);
      const Status status = pair.Commit();
      EXPECT_EQ(status.message().rfind(
                    "cannot replace " + std::string(blocked) + ": ", 0),
                0u)
          << status.message();
    }
    EXPECT_EQ(Contents(), (Files{{blocked, "(directory)"}, {other, "old"}}));
  }
}

TEST(CommitRecordTest, FormatsAndParsesTheRecordOnly) {
  CommitRecord record;
  record.case_number = 12;
  record.absent[kInputFile] = true;
  EXPECT_EQ(FormatCommitRecord(record), "absent 0000000000000000012 i-\n");
  CommitRecord largest;
  largest.case_number = INT64_MAX;
  largest.absent[kAnswerFile] = true;
  for (const CommitRecord& r : {record, largest, CommitRecord()}) {
    CommitRecord parsed;
    ASSERT_TRUE(ParseCommitRecord(FormatCommitRecord(r), &parsed));
    EXPECT_EQ(parsed.case_number, r.case_number);
    EXPECT_EQ(parsed.absent[0], r.absent[0]);
    EXPECT_EQ(parsed.absent[1], r.absent[1]);
  }
  CommitRecord unnamed = record;
  unnamed.unnamed = true;
  unnamed.identity[kInputFile] = {4711, 1766282400123456789, 12};
  unnamed.identity[kAnswerFile] = {UINT64_MAX, 0, 1};
  EXPECT_EQ(FormatCommitRecord(unnamed),
            "unnamed 0000000000000000012 i- 00000000000000004711 "
            "01766282400123456789 00000000000000000012 18446744073709551615 "
            "00000000000000000000 00000000000000000001\n");
  CommitRecord parsed_unnamed;
  ASSERT_TRUE(ParseCommitRecord(FormatCommitRecord(unnamed), &parsed_unnamed));
  EXPECT_TRUE(parsed_unnamed.unnamed);
  EXPECT_EQ(parsed_unnamed.case_number, 12);
  EXPECT_TRUE(parsed_unnamed.absent[kInputFile]);
  EXPECT_FALSE(parsed_unnamed.absent[kAnswerFile]);
  EXPECT_EQ(parsed_unnamed.identity[kInputFile].written, 1766282400123456789u);
  EXPECT_EQ(parsed_unnamed.identity[kAnswerFile].inode, UINT64_MAX);
  EXPECT_EQ(parsed_unnamed.identity[kAnswerFile].size, 1u);
  for (const char* bad :
       {"unnamed 0000000000000000012 i- 00000000000000004711 "
        "01766282400123456789 00000000000000000012 18446744073709551616 "
        "00000000000000000000 00000000000000000001\n",
        "unnamed 0000000000000000012 i-  0000000000000004711 "
        "01766282400123456789 00000000000000000012 18446744073709551615 "
        "00000000000000000000 00000000000000000001\n",
        "absent  0000000000000000012 i- 00000000000000004711 "
        "01766282400123456789 00000000000000000012 18446744073709551615 "
        "00000000000000000000 00000000000000000001\n",
        "unnamed 0000000000000000012 i- 00000000000000004711 "
        "01766282400123456789 00000000000000000012 18446744073709551615 "
        "00000000000000000000 00000000000000000001\r",
        "unnamed 0000000000000000012 i-\n"}) {
    CommitRecord parsed;
    EXPECT_FALSE(ParseCommitRecord(bad, &parsed)) << bad;
  }
  for (const char* bad :
       {"", "absent 0000000000000000012 i-", "absent 0000000000000000012 i-\r",
        "absent 000000000000000001x i-\n", "absent 0000000000000000012 oi\n",
        "absent 0000000000000000012i-\n\n", "Absent 0000000000000000012 i-\n",
        "absent 9999999999999999999 io\n", "absent -000000000000000012 i-\n"}) {
    CommitRecord parsed;
    EXPECT_FALSE(ParseCommitRecord(bad, &parsed)) << bad;
  }
}

TEST(CommitRecordTest, FormatsAndParsesTheRecordOfABatch) {
  CommitRecord named;
  named.case_number = 7;
  named.absent[kAnswerFile] = true;
  CommitRecord unnamed;
  unnamed.case_number = 8;
  unnamed.unnamed = true;
  unnamed.absent[kInputFile] = true;
  unnamed.identity[kInputFile] = {4711, 1766282400123456789, 12};
  unnamed.identity[kAnswerFile] = {UINT64_MAX, 0, 1};
  CommitRecord last = named;
  last.case_number = 9;
  last.absent[kAnswerFile] = false;
  const std::vector<CommitRecord> batch = {named, unnamed, last};
  const std::string text = FormatCommitRecords(batch);
  EXPECT_EQ(text, FormatCommitRecord(named) + FormatCommitRecord(unnamed) +
                      FormatCommitRecord(last));
  std::vector<CommitRecord> parsed;
  ASSERT_TRUE(ParseCommitRecords(text, &parsed));
  ASSERT_EQ(parsed.size(), batch.size());
  for (std::size_t k = 0; k < batch.size(); ++k) {
    EXPECT_EQ(FormatCommitRecord(parsed[k]), FormatCommitRecord(batch[k]));
  }
  // A record of one pair, as the builds before batches wrote it, case 0
  // (no case) among them.
  for (const CommitRecord& one : {named, unnamed, CommitRecord()}) {
    ASSERT_TRUE(ParseCommitRecords(FormatCommitRecord(one), &parsed));
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(FormatCommitRecord(parsed[0]), FormatCommitRecord(one));
  }
  // The most a record names, and the last case there is.
  std::vector<CommitRecord> full(kMostRecordedPairs, unnamed);
  for (std::size_t k = 0; k < full.size(); ++k) {
    full[k].case_number =
        INT64_MAX - static_cast<std::int64_t>(kMostRecordedPairs - 1 - k);
  }
  ASSERT_TRUE(ParseCommitRecords(FormatCommitRecords(full), &parsed));
  EXPECT_EQ(parsed.size(), kMostRecordedPairs);
  EXPECT_EQ(FormatCommitRecords(full).size(), kLargestRecordSize);
  const auto line = [](std::int64_t case_number, const CommitRecord& like) {
    CommitRecord record = like;
    record.case_number = case_number;
    return FormatCommitRecord(record);
  };
  std::string too_many;
  for (std::size_t k = 0; k <= kMostRecordedPairs; ++k) {
    too_many += line(static_cast<std::int64_t>(k) + 1, named);
  }
  const std::string bad[] = {
      "",
      too_many,
      line(7, named) + line(9, named),  // not one after another
      line(7, named) + line(7, named),  // twice
      line(8, named) + line(7, named),  // backwards
      line(0, named) + line(1, named),  // no case among them
      line(INT64_MAX, named) + line(1, named),
      line(7, named) + line(8, unnamed).substr(1),
      line(7, named) + line(8, named).substr(0, kNamedRecordSize - 1),
      line(7, named) + "\n",
      line(7, named) + line(8, named) + "x",
      "x" + line(7, named),
      line(7, unnamed).substr(0, kUnnamedRecordSize - 1) + line(8, named),
  };
  for (const std::string& text_ : bad) {
    EXPECT_FALSE(ParseCommitRecords(text_, &parsed)) << text_;
  }
}

TEST_F(CaseFileTest, ALockFileHoldingABatchRecordIsTheToolsOwn) {
  // The record a killed run left, of one pair or a batch, is found and
  // the file is written; anything else after the mark makes it a user's.
  CommitRecord record;
  record.case_number = 3;
  record.unnamed = true;
  std::vector<CommitRecord> batch(4, record);
  for (std::size_t k = 0; k < batch.size(); ++k) {
    batch[k].case_number += static_cast<std::int64_t>(k);
  }
  std::vector<CommitRecord> gap = batch;
  gap[2].case_number += 1;
  const struct {
    std::string record;
    bool own;
  } cases[] = {
      {FormatCommitRecord(record), true},
      {FormatCommitRecords(batch), true},
      {FormatCommitRecords(batch) + "\n", false},
      {FormatCommitRecord(gap[0]) + FormatCommitRecord(gap[1]) +
           FormatCommitRecord(gap[2]),
       false},
  };
  for (const auto& c : cases) {
    Clear();
    Put({{kLockName, std::string(kLockMark) + c.record}});
    {
      DirectoryLock lock;
      ASSERT_EQ(lock.Lock(), LockResult::kLocked);
      EXPECT_EQ(CanWriteLockRecord(), c.own) << c.record;
      if (c.own) {
        EXPECT_EQ(lock.found_record(), c.record);
      }
    }
    // The tool's own goes as the run ends; a user's stays.
    EXPECT_EQ(Contents().count(kLockName), c.own ? 0u : 1u) << c.record;
  }
}

TEST_F(CaseFileTest, EachRecordLeavesTheLockFileHoldingItAlone) {
  // A killed run's long record, the short one that clears it, then a long
  // one and a short one again: the file always holds the mark and the last
  // record, so that it stays the tool's own. (Read once the lock is let
  // go: Windows keeps a locked byte from other readers.)
  CommitRecord unnamed;
  unnamed.case_number = 3;
  unnamed.unnamed = true;
  const std::string records[] = {FormatCommitRecord(unnamed),
                                 FormatCommitRecord(CommitRecord())};
  Put({{kLockName, std::string(kLockMark) + records[0]}});
  for (int round = 1; round <= 3; ++round) {
    const std::string& before = records[(round - 1) % 2];
    const std::string& after = records[round % 2];
    {
      DirectoryLock lock;
      ASSERT_EQ(lock.Lock(), LockResult::kLocked);
      ASSERT_TRUE(CanWriteLockRecord());
      EXPECT_EQ(lock.found_record(), before);
      CommitRecord record;
      ASSERT_TRUE(ParseCommitRecord(after, &record));
      ASSERT_TRUE(WriteLockRecord(record).ok());
      KeepLockFile();
    }
    EXPECT_EQ(Contents()[kLockName], kLockMark + after) << "round " << round;
  }
}

TEST_F(CaseFileTest, RecoveryPutsBackWhatAKilledRunLeft) {
  struct Case {
    const char* what;
    Files left;
    Files after;
    const char* record = "";
    std::vector<std::string> warnings = {};
  };
  const Case cases[] = {
      {"no old files, new input in place, as the record says",
       {{".1.in", "new in"}, {".1.out.77.0.tmp", "new out"}},
       {},
       "absent 0000000000000000001 io\n"},
      {"old answer set aside, new input in place, as the record says",
       {{".1.in", "new in"},
        {".1.out.casegen-old", "old out"},
        {".1.out.77.0.tmp", "new out"}},
       {{".1.out", "old out"}},
       "absent 0000000000000000001 i-\n"},
      {"a record of another case says nothing of this one",
       {{".1.in", "old in"}, {".1.out.77.0.tmp", "new out"}},
       {{".1.in", "old in"}},
       "absent 0000000000000000002 io\n"},
      {"a set-aside old file outweighs the record",
       {{".1.in", "new in"},
        {".1.in.casegen-old", "old in"},
        {".1.out.casegen-old", "old out"},
        {".1.out.77.0.tmp", "new out"}},
       {{".1.in", "old in"}, {".1.out", "old out"}},
       "absent 0000000000000000001 io\n"},
      {"a record not in the tool's form says nothing",
       {{".1.in", "old in"}, {".1.out.77.0.tmp", "new out"}},
       {{".1.in", "old in"}},
       "absent 1 io\n"},
      {"killed while writing",
       {{".1.in", "old in"},
        {".1.out", "old out"},
        {".1.in.77.0.tmp", "new in"},
        {".1.out.77.0.tmp", "new"}},
       {{".1.in", "old in"}, {".1.out", "old out"}}},
      {"old files set aside, new input in place",
       {{".1.in", "new in"},
        {".1.in.casegen-old", "old in"},
        {".1.out.casegen-old", "old out"},
        {".1.out.77.0.tmp", "new out"}},
       {{".1.in", "old in"}, {".1.out", "old out"}}},
      {"no old files, new input in place",
       {{".1.in", "new in"},
        {".1.in.casegen-absent", ""},
        {".1.out.casegen-absent", ""},
        {".1.out.77.0.tmp", "new out"}},
       {}},
      {"only the old input set aside",
       {{".1.in.casegen-old", "old in"},
        {".1.out", "old out"},
        {".1.in.77.0.tmp", "new in"},
        {".1.out.77.0.tmp", "new out"}},
       {{".1.in", "old in"}, {".1.out", "old out"}}},
      {"a file at a name whose old file was set aside is the user's",
       {{".1.in", "new in"},
        {".1.in.casegen-old", "old in"},
        {".1.out.casegen-old", "old out"},
        {".1.out", "the user's"},
        {".1.out.77.0.tmp", "new out"}},
       {{".1.in", "old in"}, {".1.out", "the user's"}},
       "",
       {".1.out was not put there by the interrupted run: left as it is"}},
      {"both new files in place",
       {{".1.in", "new in"},
        {".1.out", "new out"},
        {".1.in.casegen-old", "old in"},
        {".1.out.casegen-absent", ""}},
       kNewPair},
      {"other names are not the tool's",
       {{".1.in.old", "a"},
        {"notes.casegen-old", "b"},
        {".x.in.77.0.tmp", "c"},
        {".1.in.77.tmp", "d"},
        {".casegen-lock", "e"},
        {".12.out.5.0.tmp", "f"},
        {".03.in", "g"},
        {".03.in.casegen-old", "h"},
        {".03.in.1.1.tmp", "i"},
        {".00.out.casegen-old", "j"},
        {".0.in.casegen-absent", ""}},
       {{".1.in.old", "a"},
        {"notes.casegen-old", "b"},
        {".x.in.77.0.tmp", "c"},
        {".1.in.77.tmp", "d"},
        {".casegen-lock", "e"},
        {".03.in", "g"},
        {".03.in.casegen-old", "h"},
        {".03.in.1.1.tmp", "i"},
        {".00.out.casegen-old", "j"},
        {".0.in.casegen-absent", ""}}},
  };
  for (const Case& c : cases) {
    Clear();
    Put(c.left);
    std::vector<std::string> warnings;
    ASSERT_TRUE(RecoverCaseFiles(&warnings, c.record).ok()) << c.what;
    EXPECT_EQ(Contents(), c.after) << c.what;
    EXPECT_EQ(warnings, c.warnings) << c.what;
  }
}

// The record of case 1 (or `case_number`) committed from unnamed files, whose
// new files are those standing now under `new_names` (the input's first), with
// the old files of `absent` ("i", "o", "io" or "") absent.
std::string UnnamedRecord(const char* absent, const std::string (&new_names)[2],
                          std::int64_t case_number = 1) {
  CommitRecord record;
  record.case_number = case_number;
  record.unnamed = true;
  for (CaseRole x : {kInputFile, kAnswerFile}) {
    record.absent[x] = std::string(absent).find("io"[x]) != std::string::npos;
    // Where no name is given, an identity no file has; on Windows, where
    // identities are not compared, any.
    record.identity[x] = {UINT64_MAX, UINT64_MAX, UINT64_MAX};
    if (new_names[x].empty()) continue;
#ifndef _WIN32
    platform::FileHandle file = platform::kNoFile;
    platform::SysError error;
    std::uint64_t size = 0;
    const platform::ReadResult opened = platform::OpenPlainFile(
        new_names[x].c_str(), 1 << 20, &file, &size, &error);
    EXPECT_EQ(opened, platform::ReadResult::kRead) << new_names[x];
    if (opened != platform::ReadResult::kRead) continue;
    EXPECT_TRUE(platform::IdentityOf(file, &record.identity[x], &error));
    platform::CloseFile(file, &error);
#endif
  }
  return FormatCommitRecord(record);
}

#ifndef _WIN32
TEST_F(CaseFileTest, RecoveryFromUnnamedFilesGoesByTheirIdentities) {
  // Each row: the files a killed run left, which of them are its new ones
  // (named in the record by identity), which old files were absent, and
  // what the next run's recovery leaves.
  struct Case {
    const char* what;
    Files left;
    std::string new_names[2];
    const char* absent;
    Files after;
    std::vector<std::string> warnings = {};
  };
  const Case cases[] = {
      {"both new files in place, an old one still set aside",
       {{".1.in", "new in"},
        {".1.out", "new out"},
        {".1.out.casegen-old", "old out"}},
       {".1.in", ".1.out"},
       "i",
       kNewPair},
      {"new input in place, old answer set aside",
       {{".1.in", "new in"}, {".1.out.casegen-old", "old out"}},
       {".1.in", ""},
       "i",
       {{".1.out", "old out"}}},
      {"new input in place over an old one set aside",
       {{".1.in", "new in"},
        {".1.in.casegen-old", "old in"},
        {".1.out.casegen-old", "old out"}},
       {".1.in", ""},
       "",
       {{".1.in", "old in"}, {".1.out", "old out"}}},
      {"no old files, new input in place",
       {{".1.in", "new in"}},
       {".1.in", ""},
       "io",
       {}},
      {"only the old input set aside",
       {{".1.in.casegen-old", "old in"}, {".1.out", "old out"}},
       {"", ""},
       "",
       {{".1.in", "old in"}, {".1.out", "old out"}}},
      {"nothing moved yet",
       {{".1.in", "old in"}},
       {"", ""},
       "o",
       {{".1.in", "old in"}}},
      {"a file at a name that was free is not the run's",
       {{".1.in", "the user's"}, {".1.out.casegen-old", "old out"}},
       {"", ""},
       "i",
       {{".1.in", "the user's"}, {".1.out", "old out"}},
       {".1.in was not put there by the interrupted run: left as it is"}},
      {"a file at a name whose old file was set aside is the user's",
       {{".1.in", "new in"},
        {".1.out.casegen-old", "old out"},
        {".1.out", "the user's"}},
       {".1.in", ""},
       "i",
       {{".1.out", "the user's"}},
       {".1.out was not put there by the interrupted run: left as it is"}},
      {"the pair stood whole, and the user changed the answer since",
       {{".1.in", "new in"}, {".1.out", "the user's"}},
       {".1.in", ""},
       "io",
       {{".1.in", "new in"}, {".1.out", "the user's"}}},
  };
  for (const Case& c : cases) {
    Clear();
    Put(c.left);
    const std::string record = UnnamedRecord(c.absent, c.new_names);
    std::vector<std::string> warnings;
    ASSERT_TRUE(RecoverCaseFiles(&warnings, record).ok()) << c.what;
    EXPECT_EQ(Contents(), c.after) << c.what;
    EXPECT_EQ(warnings, c.warnings) << c.what;
  }
}

TEST_F(CaseFileTest, RecoveryPutsRightEveryPairABatchRecordNames) {
  // A killed run's record names the pairs of a batch, each left at another
  // step of its commit: each case is put back whole, new or old.
  const Files left = {
      // Committed; the old answer's set-aside not yet removed.
      {".1.in", "new in"},
      {".1.out", "new out"},
      {".1.out.casegen-old", "old out"},
      // The new input in place over the old one, the old answer set aside.
      {".2.in", "new in"},
      {".2.in.casegen-old", "old in"},
      {".2.out.casegen-old", "old out"},
      // Nothing moved yet.
      {".3.in", "old in"},
      {".3.out", "old out"},
      // No old files; the new input in place.
      {".4.in", "new in"},
      // Under temporary names, no old files: the new input in place, the
      // answer's temporary standing.
      {".5.in", "new in"},
      {TempName(5, kAnswerFile, 77, 0), "new out"},
  };
  Put(left);
  CommitRecord named;
  named.case_number = 5;
  named.absent[kInputFile] = named.absent[kAnswerFile] = true;
  const std::string record =
      UnnamedRecord("", {".1.in", ".1.out"}, 1) +
      UnnamedRecord("", {".2.in", ""}, 2) + UnnamedRecord("", {"", ""}, 3) +
      UnnamedRecord("io", {".4.in", ""}, 4) + FormatCommitRecord(named);
  std::vector<std::string> warnings;
  ASSERT_TRUE(RecoverCaseFiles(&warnings, record).ok());
  EXPECT_EQ(Contents(), (Files{{".1.in", "new in"},
                               {".1.out", "new out"},
                               {".2.in", "old in"},
                               {".2.out", "old out"},
                               {".3.in", "old in"},
                               {".3.out", "old out"}}));
  EXPECT_TRUE(warnings.empty());
}

TEST_F(CaseFileTest, AFileGivenTheNumberOfOneThatWentIsNotTheRunsOwn) {
  // The run's unnamed input went with it before it was placed; a file made
  // since may be given its inode number, but not its last write and size
  // too.
  Put({{".1.in", "new in"}});
  CommitRecord record;
  ASSERT_TRUE(ParseCommitRecord(UnnamedRecord("io", {".1.in", ""}), &record));
  for (std::uint64_t platform::FileIdentity::*part :
       {&platform::FileIdentity::written, &platform::FileIdentity::size}) {
    CommitRecord other = record;
    other.identity[kInputFile].*part += 1;
    std::vector<std::string> warnings;
    ASSERT_TRUE(RecoverCaseFiles(&warnings, FormatCommitRecord(other)).ok());
    EXPECT_EQ(Contents(), (Files{{".1.in", "new in"}}));
  }
  std::vector<std::string> warnings;
  ASSERT_TRUE(RecoverCaseFiles(&warnings, FormatCommitRecord(record)).ok());
  EXPECT_EQ(Contents(), Files{});
}
#endif

TEST_F(CaseFileTest, RecoveryOfAnotherSystemsUnnamedFilesGoesByTheNames) {
  // Where identities cannot be compared (the Windows build, over a
  // directory a Linux run was killed in), a file standing at a case's name
  // counts as the run's: the commit finished where both stand.
  const std::string both[2] = {".1.in", ".1.out"};
  Put({{".1.in", "new in"},
       {".1.out", "new out"},
       {".1.out.casegen-old", "old out"}});
  std::vector<std::string> warnings;
  ASSERT_TRUE(RecoverCaseFiles(&warnings, UnnamedRecord("i", both)).ok());
  EXPECT_EQ(Contents(), kNewPair);
  Clear();
  Put({{".1.in", "new in"}, {".1.out.casegen-old", "old out"}});
  ASSERT_TRUE(
      RecoverCaseFiles(&warnings, UnnamedRecord("i", {".1.in", ""})).ok());
  EXPECT_EQ(Contents(), (Files{{".1.out", "old out"}}));
  EXPECT_TRUE(warnings.empty());
}

TEST_F(CaseFileTest, RecoveryLeavesWhatIsNotAPlainFile) {
  // A directory at a set-aside name is never renamed into place, though a
  // temporary says the commit did not finish.
  Put({{".3.in.5.0.tmp", "new"}});
  fs::create_directory(".3.in.casegen-old");
  std::vector<std::string> warnings;
  ASSERT_TRUE(RecoverCaseFiles(&warnings).ok());
  EXPECT_EQ(Contents(), (Files{{".3.in.casegen-old", "(directory)"}}));
  EXPECT_EQ(warnings,
            std::vector<std::string>{
                ".3.in.casegen-old is not a plain file: left as it is"});
}

}  // namespace
}  // namespace casegen
