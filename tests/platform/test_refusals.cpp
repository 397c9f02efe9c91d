// Why an open is refused: names that are no data file, and share conflicts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/dosfile.h"
#include "tests/platform/dosfile_fixture.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

class RefusalTest : public DosDirTest {};

// Names that are no data file are refused at once with their reason; only
// a conflict with another program's markers is a share refusal.
TEST_F(RefusalTest, RefusalsSayWhy) {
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

}  // namespace
