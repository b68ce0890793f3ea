/*
 * Checks that the functions building file names and ParseOwnName agree: built names parse back to
 * their parts, and near misses are refused. Literal spellings are pinned as well, since a round
 * trip alone would still pass if builder and parser changed together. The last test covers how
 * names appear in messages, which depends on a directory set for the whole process.
 */
#include "names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace casegen {
namespace {

TEST(NamesTest, EveryBuiltNameParsesBackToWhatBuiltIt) {
  for (std::int64_t number :
       {std::int64_t{1}, std::int64_t{9}, std::int64_t{10},
        std::int64_t{1000010}, INT64_MAX}) {
    for (CaseRole role : {kInputFile, kAnswerFile}) {
      // Both temporary rows differ only in their last two numbers, zeros first and then larger
      // ones, to show that the parser carries each through.
      const struct {
        std::string name;
        NameKind kind;
      } built[] = {
          {CaseFileName(number, role), NameKind::kCaseFile},
          {TempName(number, role, 0, 0), NameKind::kTemp},
          {TempName(number, role, 4194304, 99), NameKind::kTemp},
          {SetAsideName(number, role), NameKind::kSetAside},
          {AbsentMarkName(number, role), NameKind::kAbsentMark},
      };
      for (const auto& b : built) {
        OwnName parsed;
        // A failed parse ends the test here, because the fields checked below would mean nothing.
        ASSERT_TRUE(ParseOwnName(b.name, &parsed)) << b.name;
        EXPECT_EQ(parsed.kind, b.kind) << b.name;
        EXPECT_EQ(parsed.case_number, number) << b.name;
        EXPECT_EQ(parsed.role, role) << b.name;
        if (b.kind == NameKind::kTemp) {
          // The table does not keep the process id and attempt, so they are checked by building
          // the name again from the parsed ones.
          EXPECT_EQ(TempName(number, role, parsed.pid, parsed.attempt), b.name);
        }
      }
    }
  }
  EXPECT_EQ(CaseFileName(12, kInputFile), ".12.in");
  EXPECT_EQ(TempName(3, kAnswerFile, 77, 1), ".3.out.77.1.tmp");
  EXPECT_EQ(SetAsideName(3, kInputFile), ".3.in.casegen-old");
  EXPECT_EQ(AbsentMarkName(3, kAnswerFile), ".3.out.casegen-absent");
}

TEST(NamesTest, NamesTheToolNeverBuildsAreNotItsOwn) {
  // A number is accepted only in the form the builders write: from 1 to INT64_MAX, without sign,
  // space or leading zero. So .03.in is refused although 3 is valid, and .9223372036854775808.in
  // because it is one past the range. The process id and attempt of a temporary name follow the
  // same rule on leading zeros, and a suffix may not appear twice.
  for (const char* name : {".0.in",
                           ".03.in",
                           ".00.out",
                           ".-1.in",
                           ".+1.in",
                           ". 1.in",
                           ".1.in ",
                           "1.in",
                           "..1.in",
                           ".in",
                           ".1.IN",
                           ".1.in.bak",
                           ".x.in",
                           ".9223372036854775808.in",
                           ".99999999999999999999.out",
                           ".03.in.casegen-old",
                           ".00.out.casegen-old",
                           ".0.in.casegen-absent",
                           ".03.in.1.1.tmp",
                           ".1.in.1.tmp",
                           ".1.in..1.tmp",
                           ".1.in.1..tmp",
                           ".1.in.01.1.tmp",
                           ".1.in.1.01.tmp",
                           ".1.in.-1.1.tmp",
                           ".tmp",
                           ".1.tmp",
                           ".casegen-old",
                           ".casegen-lock",
                           "notes.casegen-old",
                           ".1.in.casegen-old.casegen-old",
                           ".1.in.1.1.tmp.tmp",
                           ""}) {
    OwnName parsed;
    EXPECT_FALSE(ParseOwnName(name, &parsed)) << name;
  }
}

TEST(NamesTest, MessagesShowTheDirectoryAsGiven) {
  EXPECT_EQ(ShownName(".1.in"), ".1.in");
  // A slash is added only when the directory does not end in one: out gains it, /tmp/x/ does not.
  SetShownDirectory("out");
  EXPECT_EQ(ShownName(".1.in"), "out/.1.in");
  SetShownDirectory("/tmp/x/");
  EXPECT_EQ(ShownName(".1.in"), "/tmp/x/.1.in");
  // A newline in the directory is shown as \x0a, which keeps a message on one line.
  SetShownDirectory("a\nb");
  EXPECT_EQ(ShownName(".1.in"), "a\\x0ab/.1.in");
  // The setting outlives the test, so the directory with the newline is replaced before other
  // tests run.
  SetShownDirectory("");
}

}  // namespace
}  // namespace casegen
