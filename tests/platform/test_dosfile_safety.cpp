// Links, names that are no data file, and the update lock.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/dosfile.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

class DosSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir();
    outside = dir + "outside/";
    mkdir(outside.c_str(), 0755);
    WriteText(outside + "victim", "precious");
  }
  void TearDown() override { RemoveTempDir(dir); }
  std::string dir, outside;
};

// Every way of changing a file, on a name that is a link to a file outside
// and on a dangling one: refused as a link, nothing written anywhere.
TEST_F(DosSafetyTest, LinksAreNeverFollowedOnWrite) {
  struct Case {
    const char* what;
    DosResult (*change)(const std::string& name);
  } cases[] = {
      {"open 11h", [](const std::string& n) { DosFile f; return DosOpen(n, DosWriteDenyAll, f); }},
      {"open 02h", [](const std::string& n) { DosFile f; return DosOpen(n, DosReadWriteCompat, f); }},
      {"open 41h", [](const std::string& n) { DosFile f; return DosOpen(n, DosWriteDenyNone, f); }},
      {"create", [](const std::string& n) { DosFile f; return DosCreate(n, f); }},
      {"replace", [](const std::string& n) { return DosReplaceFile(n, "new", 3); }},
      {"update lock", [](const std::string& n) { DosUpdateLock l; return DosTryUpdateLock(n, l); }},
  };
  for (const char* target : {"victim", "missing"}) {
    for (const Case& c : cases) {
      const std::string link = dir + "DATA.DAT";
      unlink(link.c_str());
      ASSERT_EQ(symlink((outside + target).c_str(), link.c_str()), 0);
      const DosResult rc = c.change(link);
      EXPECT_EQ(rc, 5) << c.what << " " << target;
      EXPECT_EQ(rc.why.kind, DosRefusalKind::SymbolicLink) << c.what << " " << target;
      EXPECT_EQ(ReadText(outside + "victim"), "precious") << c.what;
      EXPECT_NE(access((outside + "missing").c_str(), F_OK), 0) << c.what << " created the link's target";
      struct stat st;
      ASSERT_EQ(lstat(link.c_str(), &st), 0);
      EXPECT_TRUE(S_ISLNK(st.st_mode)) << c.what << " replaced the link";
    }
  }
}

TEST_F(DosSafetyTest, LinksAreReadThroughAndDeletedThemselves) {
  const std::string link = dir + "ITEMS.DAT";
  ASSERT_EQ(symlink((outside + "victim").c_str(), link.c_str()), 0);
  DosFile f;
  ASSERT_EQ(DosOpen(link, DosReadDenyNone, f), 0);
  char buf[8];
  uint32_t got = 0;
  EXPECT_EQ(DosRead(f, buf, 8, got), 0);
  EXPECT_EQ(std::string(buf, got), "precious");
  DosClose(f);
  // A temporary file renamed over the link is refused; the link stays.
  WriteText(dir + "tmp", "x");
  EXPECT_EQ(DosRenameOver(dir + "tmp", link), 5);
  EXPECT_EQ(DosRename(dir + "tmp", link), 5);
  // A delete removes the link, dangling or not, never what it points to.
  EXPECT_EQ(DosDelete(link), 0);
  EXPECT_NE(access(link.c_str(), F_OK), 0);
  EXPECT_EQ(ReadText(outside + "victim"), "precious");
  ASSERT_EQ(symlink((outside + "none").c_str(), link.c_str()), 0);
  EXPECT_EQ(DosDelete(link), 0);
  struct stat st;
  EXPECT_NE(lstat(link.c_str(), &st), 0) << "a dangling link must be deleted too";
}

// Names that are no data file are refused at once with their reason; only
// a conflict with another program's markers is a share refusal.
TEST_F(DosSafetyTest, RefusalsSayWhy) {
  mkdir((dir + "GAME.DAT").c_str(), 0755);
  mkfifo((dir + "MAP.DAT").c_str(), 0644);
  WriteText(dir + "LOCKED.DAT", "x");
  chmod((dir + "LOCKED.DAT").c_str(), 0);
  symlink("/dev/zero", (dir + "ZERO.DAT").c_str());
  WriteText(dir + "HELD.DAT", "x");
  Holder node;
  ASSERT_TRUE(node.Start(dir + "HELD.DAT", "11"));
  struct Case {
    const char* name;
    DosOpenMode mode;
    DosRefusalKind kind;
  } cases[] = {
      {"GAME.DAT", DosReadDenyNone, DosRefusalKind::Directory},
      {"GAME.DAT", DosWriteDenyAll, DosRefusalKind::Directory},
      {"MAP.DAT", DosReadDenyWrite, DosRefusalKind::Fifo},
      {"ZERO.DAT", DosReadDenyNone, DosRefusalKind::Device},
      {"HELD.DAT", DosReadDenyNone, DosRefusalKind::Share},
  };
  for (const Case& c : cases) {
    DosFile f;
    const DosResult rc = DosOpen(dir + c.name, c.mode, f);
    EXPECT_EQ(rc, 5) << c.name;
    EXPECT_EQ(rc.why.kind, c.kind) << c.name;
    EXPECT_EQ(rc.why.path, dir + c.name);
  }
  if (geteuid() != 0) {  // root reads a file without permission bits
    DosFile f;
    const DosResult rc = DosOpen(dir + "LOCKED.DAT", DosReadDenyNone, f);
    EXPECT_EQ(rc, 5);
    EXPECT_EQ(rc.why.kind, DosRefusalKind::NoPermission);
  }
  // A directory is never taken for a missing file.
  EXPECT_TRUE(DosNameTaken(dir + "game.dat"));
  EXPECT_FALSE(DosNameExists(dir + "GAME.DAT"));
  DosFile f;
  const DosResult created = DosCreate(dir + "GAME.DAT", f);
  EXPECT_EQ(created, 5);
  EXPECT_EQ(created.why.kind, DosRefusalKind::Directory);
}

// Another program's update: the lock holder tool, a process of its own (a
// forked copy of this one would share our locks).
bool OtherUpdaterGetsIt(const std::string& path) {
  Holder other;
  return other.Start(path, "update", "0") && other.Held();
}

TEST_F(DosSafetyTest, UpdateLockKeepsOutOnlyOtherUpdaters) {
  const std::string world = dir + "WORLD.DAT";
  WriteText(world, "old world");
  Holder first;
  ASSERT_TRUE(first.Start(world, "update"));
  ASSERT_TRUE(first.Held());
  // A second updater is refused and told why; nodes open as ever.
  DosUpdateLock lock;
  const DosResult rc = DosTryUpdateLock(world, lock);
  EXPECT_EQ(rc, 5);
  EXPECT_EQ(rc.why.kind, DosRefusalKind::Updating);
  for (DosOpenMode mode : {DosReadDenyWrite, DosReadDenyNone, DosWriteDenyAll, DosReadWriteCompat}) {
    DosFile f;
    EXPECT_EQ(DosOpen(world, mode, f), 0) << int(mode);
    DosClose(f);
  }
  EXPECT_EQ(DosReplaceFile(world, "a node's save", 13), 0);
  // A missing file has nothing to guard.
  EXPECT_EQ(DosTryUpdateLock(dir + "NONE.DAT", lock), 2);
}

TEST_F(DosSafetyTest, UpdateLockMovesWithTheReplacedFile) {
  const std::string world = dir + "WORLD.DAT";
  WriteText(world, "old world");
  DosUpdateLock lock;
  ASSERT_EQ(DosTryUpdateLock(world, lock), 0);
  // An update inside the update: the outer lock stands guard.
  DosUpdateLock inner;
  EXPECT_EQ(DosTryUpdateLock(world, inner), 0);
  EXPECT_EQ(inner.fd, -1);
  // After our own saves the new file is still ours: another updater that
  // opens the name now meets the lock.
  for (const char* text : {"new world", "newer world"}) {
    ASSERT_EQ(DosReplaceFile(world, text, strlen(text)), 0);
    EXPECT_FALSE(OtherUpdaterGetsIt(world)) << text;
  }
  DosUpdateUnlock(lock);
  EXPECT_TRUE(OtherUpdaterGetsIt(world));
  EXPECT_EQ(ReadText(world), "newer world");
}

}  // namespace
