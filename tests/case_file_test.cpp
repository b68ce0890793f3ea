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
    platform::SysError error;
    EXPECT_EQ(lock->Lock(&error), LockResult::kLocked);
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
  for (const char* bad :
       {"", "absent 0000000000000000012 i-", "absent 0000000000000000012 i-\r",
        "absent 000000000000000001x i-\n", "absent 0000000000000000012 oi\n",
        "absent 0000000000000000012i-\n\n", "Absent 0000000000000000012 i-\n",
        "absent 9999999999999999999 io\n", "absent -000000000000000012 i-\n"}) {
    CommitRecord parsed;
    EXPECT_FALSE(ParseCommitRecord(bad, &parsed)) << bad;
  }
}

TEST_F(CaseFileTest, RecoveryPutsBackWhatAKilledRunLeft) {
  struct Case {
    const char* what;
    Files left;
    Files after;
    const char* record = "";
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
    EXPECT_TRUE(warnings.empty()) << c.what;
  }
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
