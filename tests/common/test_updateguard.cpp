/*
 * Checks that an UpdateGuard blocks while another holder has the update lock on the same file,
 * reports the wait once, keeps others out until its scope ends, and sets result to 2 when the file
 * does not exist.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "common/retry.h"
#include "common/updateguard.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

// The update lock of another program is waited for, saying so once; the
// guard holds it for its scope.
TEST(UpdateGuardTest, WaitsForAnotherUpdaterWithOneNotice) {
  std::string dir = MakeTempDir();
  const std::string world = dir + "WORLD.DAT";
  WriteText(world, "world");
  Holder other;
  ASSERT_TRUE(other.Start(world, "update", "0.6"));
  ASSERT_TRUE(other.Held());
  // Static so that the captureless lambda can count in it, and set to 0 because a static keeps its
  // value if the test repeats.
  static int notices;
  notices = 0;
  SetWaitNotice([](const std::string& file, bool update) { notices += update && file.find("WORLD.DAT") != std::string::npos; });
  auto begin = std::chrono::steady_clock::now();
  {
    UpdateGuard guard(world);
    EXPECT_EQ(guard.result, 0);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), 0.4);
    Holder second;
    ASSERT_TRUE(second.Start(world, "update", "0"));
    EXPECT_FALSE(second.Held());
  }
  Holder after;
  ASSERT_TRUE(after.Start(world, "update", "0"));
  EXPECT_TRUE(after.Held());
  SetWaitNotice(nullptr);
  EXPECT_EQ(notices, 1);
  UpdateGuard missing(dir + "NONE.DAT");
  EXPECT_EQ(missing.result, 2);
  RemoveTempDir(dir);
}

}  // namespace
