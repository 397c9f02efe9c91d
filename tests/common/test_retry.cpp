/*
 * Checks the retry around file opens that another program blocks. The first test feeds scripted
 * results to AccessRetry on a virtual clock and records when each attempt comes; the second lets a
 * real process hold a file and measures real time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "common/retry.h"
#include "common/seconds.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

class AccessRetryTest : public ::testing::Test {
 protected:
  void TearDown() override { UseRealClock(); }
};

TEST_F(AccessRetryTest, AccessRetryWaitsHalfSecondsForTenSeconds) {
  struct Case {
    ClockTime start;
    std::vector<int> results;  // what the attempts return, the last repeats
    int expectResult;
    int expectAttempts;
  } cases[] = {
      {{2026, 5, 21, 12, 0, 0, 0}, {0}, 0, 1},
      {{2026, 5, 21, 12, 0, 0, 0}, {2}, 2, 1},             // other errors end it at once
      {{2026, 5, 21, 12, 0, 0, 0}, {5, 5, 5, 0}, 0, 4},
      {{2026, 5, 21, 12, 0, 0, 0}, {5, 5, 101}, 101, 3},
      {{2026, 5, 21, 12, 0, 0, 0}, {5}, 5, 21},            // 0, 0.5, ... 10 seconds
      {{2026, 5, 21, 23, 59, 55, 0}, {5}, 5, 21},          // across midnight the same
      {{2026, 5, 21, 12, 0, 0, 0}, {-5}, 5, 1},            // a directory: reported at once
  };
  for (const Case& c : cases) {
    UseVirtualClock(c.start, 1);
    int attempts = 0;
    std::vector<double> times;
    DosResult rc = AccessRetry([&]() -> DosResult {
      times.push_back(ClockSeconds());
      // Past the end of the list the last result repeats, so {5} is a file that never becomes
      // free.
      int r = c.results[std::min<size_t>(attempts, c.results.size() - 1)];
      ++attempts;
      // 5 is another program's share markers; -5 the refusal of a directory.
      if (r == 5) return {5, {DosRefusalKind::Share, "TRADER.DAT"}};
      if (r == -5) return {5, {DosRefusalKind::Directory, "TRADER.DAT"}};
      return r;
    });
    EXPECT_EQ(rc, c.expectResult);
    EXPECT_EQ(attempts, c.expectAttempts);
    for (size_t i = 1; i < times.size(); ++i) {
      double gap = times[i] - times[i - 1];
      // ClockSeconds restarts at midnight, so the gap across it comes out near 0.5 - 86400.
      if (gap < 0) gap += 86400;
      EXPECT_NEAR(gap, 0.5, 0.02);
    }
  }
}

TEST_F(AccessRetryTest, RealFileHeldForTwoSecondsIsReadAfterTwoSeconds) {
  std::string dir = MakeTempDir();
  const std::string path = dir + "TRADER.DAT";
  WriteText(path, "player");
  Holder other;
  ASSERT_TRUE(other.Start(path, "11", "2"));
  ASSERT_TRUE(other.Held());
  // Timing starts once the hold is confirmed, when part of the two seconds may have passed; hence
  // 1.8.
  auto begin = std::chrono::steady_clock::now();
  DosFile f;
  int attempts = 0;
  DosResult rc = AccessRetry([&] {
    ++attempts;
    return DosOpen(path, DosReadDenyWrite, f);
  });
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  ASSERT_EQ(rc, 0);
  DosClose(f);
  EXPECT_GE(seconds, 1.8);
  EXPECT_LT(seconds, 3.5);
  // Attempts at 0, 0.5, 1, 1.5 and 2 seconds make about five; the bounds allow for process delays.
  EXPECT_GE(attempts, 4);
  EXPECT_LE(attempts, 7);
  other.Release();
  RemoveTempDir(dir);
}

}  // namespace
