// The update lock: it meets only other updaters and moves with a replaced file.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/dosfile.h"
#include "tests/platform/dosfile_fixture.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

class UpdateLockTest : public DosDirTest {};

// Another program's update: the lock holder tool, a process of its own (a
// forked copy of this one would share our locks).
bool OtherUpdaterGetsIt(const std::string& path) {
  Holder other;
  return other.Start(path, "update", "0") && other.Held();
}

TEST_F(UpdateLockTest, UpdateLockKeepsOutOnlyOtherUpdaters) {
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

TEST_F(UpdateLockTest, UpdateLockMovesWithTheReplacedFile) {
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
