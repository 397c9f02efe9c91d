// Symbolic links: never followed by a change, read through, deleted themselves.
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

}  // namespace
