// DOS names on a Linux file system: found in whatever case they have.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "tests/platform/dosfile_fixture.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

class DosNamesTest : public DosDirTest {};

TEST_F(DosNamesTest, NamesResolveIgnoringLetterCase) {
  mkdir((dir + "Sub").c_str(), 0755);
  WriteText(dir + "Sub/Update.Tmp", "abc");
  EXPECT_EQ(ResolveName(dir + "SUB/UPDATE.TMP"), dir + "Sub/Update.Tmp");
  EXPECT_EQ(ResolveName(dir + "sub/new.tmp"), dir + "Sub/new.tmp");  // the new name as written
  EXPECT_EQ(ResolveName(dir + "NODIR/X/y.tmp"), dir + "NODIR/X/y.tmp");
  EXPECT_EQ(ResolveName(dir + "Sub/Update.Tmp"), dir + "Sub/Update.Tmp");

  DosFile f;
  ASSERT_EQ(DosOpen(dir + "sub/update.tmp", DosReadDenyWrite, f), 0);
  EXPECT_EQ(f.path, dir + "Sub/Update.Tmp");
  DosClose(f);
  EXPECT_TRUE(DosSameFile(dir + "SUB/UPDATE.TMP", dir + "Sub/./update.tmp"));

  std::string found;
  DosFindState st;
  ASSERT_EQ(DosFindFirst(dir + "SUB/*.TMP", st, found), 0);
  EXPECT_EQ(found, "Update.Tmp");
  EXPECT_EQ(DosFindNext(st, found), 18);
  DosFindClose(st);

  // Creating over the name in another case replaces that file: one file.
  ASSERT_EQ(DosCreate(dir + "SUB/UPDATE.TMP", f), 0);
  DosClose(f);
  EXPECT_EQ(ReadText(dir + "Sub/Update.Tmp"), "");
  ASSERT_EQ(DosReplaceFile(dir + "sub/UPDATE.tmp", "new", 3), 0);
  EXPECT_EQ(ReadText(dir + "Sub/Update.Tmp"), "new");

  ASSERT_EQ(DosRename(dir + "SUB/UPDATE.TMP", dir + "sub/Moved.Tmp"), 0);
  EXPECT_EQ(ReadText(dir + "Sub/Moved.Tmp"), "new");
  // A rename that only changes the letter case.
  ASSERT_EQ(DosRename(dir + "SUB/MOVED.TMP", dir + "sub/MOVED.TMP"), 0);
  EXPECT_TRUE(PathExists(dir + "Sub/MOVED.TMP"));
  EXPECT_FALSE(PathExists(dir + "Sub/Moved.Tmp"));
  ASSERT_EQ(DosDelete(dir + "sub/moved.tmp"), 0);
  EXPECT_FALSE(PathExists(dir + "Sub/MOVED.TMP"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Sub"}));
}

}  // namespace
