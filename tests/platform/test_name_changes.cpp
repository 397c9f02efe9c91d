// Delete, rename and whole-file replacement.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "tests/platform/dosfile_fixture.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

class NameChangesTest : public DosDirTest {};

TEST_F(NameChangesTest, DeleteRenameAndReplaceRefusedWhileAnotherProcessHolds) {
  const std::string path = dir + "TRADER.DAT";
  WriteText(dir + "OTHER.TMP", "new");
  for (const char* mode : {"20", "11", "02", "40", "41"}) {
    SCOPED_TRACE(mode);
    WriteText(path, "old");
    Holder other;
    ASSERT_TRUE(other.Start(path, mode));
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(DosDelete(path), 5);
    EXPECT_EQ(DosRename(path, dir + "MOVED.DAT"), 5);
    EXPECT_EQ(DosReplaceFile(path, "replacement", 11), 5);
    EXPECT_EQ(DosRenameOver(dir + "OTHER.TMP", path), 5);
    EXPECT_EQ(ReadText(path), "old");
    EXPECT_FALSE(PathExists(dir + "MOVED.DAT"));
    other.Release();
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"OTHER.TMP", "TRADER.DAT"}));  // no temporary left
  EXPECT_EQ(DosRename(path, dir + "MOVED.DAT"), 0);
  EXPECT_EQ(DosDelete(dir + "MOVED.DAT"), 0);
  EXPECT_FALSE(PathExists(dir + "MOVED.DAT"));
}

TEST_F(NameChangesTest, RenameOntoAnotherExistingFileIsRefused) {
  WriteText(dir + "A.DAT", "a");
  WriteText(dir + "b.dat", "b");
  EXPECT_EQ(DosRename(dir + "A.DAT", dir + "B.DAT"), 5);
  EXPECT_EQ(ReadText(dir + "b.dat"), "b");
  EXPECT_EQ(DosRename(dir + "MISSING.DAT", dir + "C.DAT"), 2);
  EXPECT_EQ(DosRename(dir + "A.DAT", dir + "NODIR/C.DAT"), 3);
}

TEST_F(NameChangesTest, ReplaceFileKeepsPermissionsAndLeavesNothingBeside) {
  const std::string path = dir + "GAME.DAT";
  WriteText(path, "old contents");
  chmod(path.c_str(), 0640);
  // The nodes run as another user: a save by root must not take the file away.
  bool root = getuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(DosReplaceFile(path, "new", 3), 0);
  EXPECT_EQ(ReadText(path), "new");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"GAME.DAT"});
  // A file that did not exist yet is made.
  ASSERT_EQ(DosReplaceFile(dir + "ITEMS.DAT", "", 0), 0);
  EXPECT_TRUE(PathExists(dir + "ITEMS.DAT"));
}

TEST_F(NameChangesTest, FullDiskLeavesTheOldFileIntact) {
  // A file size limit makes writes fail as a full disk would.
  const std::string path = dir + "WORLD.DAT";
  const std::string old(6000, 'o');
  WriteText(path, old);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    std::string fresh(8000, 'n');
    _exit(DosReplaceFile(path, fresh.data(), fresh.size()) == 101 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadText(path), old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"WORLD.DAT"});
}

TEST_F(NameChangesTest, RenameOverWithOwnHandleOfTheTarget) {
  const std::string path = dir + "TRADER.DAT";
  WriteText(path, "old");
  WriteText(dir + "TEMP.DAT", "new");
  DosFile held;
  ASSERT_EQ(DosOpen(path, DosReadDenyWrite, held), 0);
  // Our own handle alone would refuse the swap; passed as held it does not.
  EXPECT_EQ(DosRenameOver(dir + "TEMP.DAT", path), 5);
  {
    Holder other;
    ASSERT_TRUE(other.Start(path, "40"));
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(DosRenameOver(dir + "TEMP.DAT", path, &held), 5);
    EXPECT_EQ(ReadText(path), "old");
  }
  EXPECT_EQ(DosRenameOver(dir + "TEMP.DAT", path, &held), 0);
  EXPECT_EQ(ReadText(path), "new");
  // The held handle still guards the old file and closes cleanly.
  EXPECT_EQ(DosClose(held), 0);
  EXPECT_EQ(Entries(), std::vector<std::string>{"TRADER.DAT"});
}

// The file renamed over another takes its permission bits (and its owner,
// where we may give it), as a whole-file save does: nodes running as another
// user must still open TRADER.DAT after it was replaced.
TEST_F(NameChangesTest, RenameOverKeepsTheTargetsPermissionsAndOwner) {
  const std::string path = dir + "TRADER.DAT";
  WriteText(path, "old");
  chmod(path.c_str(), 0660);
  bool root = getuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  WriteText(dir + "TEMP.DAT", "new");
  chmod((dir + "TEMP.DAT").c_str(), 0600);
  ASSERT_EQ(DosRenameOver(dir + "TEMP.DAT", path), 0);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(ReadText(path), "new");
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
  }
}

}  // namespace
