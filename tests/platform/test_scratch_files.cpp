// The temporary files of saves.
#include <gtest/gtest.h>

#include <string>

#include "platform/dosfile.h"
#include "tests/platform/dosfile_fixture.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

class ScratchFilesTest : public DosDirTest {};

// A save killed before its rename leaves its temporary file; the next save
// of that file removes such leftovers, but never one that a live save holds
// or that may have just been made.
TEST_F(ScratchFilesTest, ReplaceFileRemovesTemporariesOfKilledSaves) {
  const std::string path = dir + "WORLD.DAT";
  WriteText(path, "old");
  const std::string dead = dir + ".WORLD.DAT.aaaaaa", live = dir + ".WORLD.DAT.bbbbbb",
                    young = dir + ".WORLD.DAT.cccccc", other = dir + ".MAP.DAT.dddddd";
  for (const std::string& p : {dead, live, young, other}) WriteText(p, "partial");
  struct timespec old[2] = {{time(nullptr) - 600, 0}, {time(nullptr) - 600, 0}};
  for (const std::string& p : {dead, live, other}) ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), old, 0), 0);
  DosFile held;
  ASSERT_EQ(DosOpen(live, DosReadWriteCompat, held), 0);
  ASSERT_EQ(DosReplaceFile(path, "new", 3), 0);
  EXPECT_EQ(ReadText(path), "new");
  EXPECT_FALSE(PathExists(dead));
  EXPECT_TRUE(PathExists(live));
  EXPECT_TRUE(PathExists(young));
  EXPECT_TRUE(PathExists(other));
  DosClose(held);
}

}  // namespace
