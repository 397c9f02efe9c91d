#include <gtest/gtest.h>

#include "platform/clock.h"

namespace {

class VirtualClockTest : public ::testing::Test {
 protected:
  void TearDown() override { UseRealClock(); }
};

TEST_F(VirtualClockTest, ReadsAdvanceByTheStepAndSleepsByTheirLength) {
  UseVirtualClock({2026, 5, 21, 15, 7, 0, 0}, 10);
  EXPECT_TRUE(VirtualClockActive());
  ClockTime a = ReadClockTime();
  ClockTime b = ReadClockTime();
  EXPECT_EQ(a.hundredths, 0);
  EXPECT_EQ(b.hundredths, 1);  // one read step of 10 ms later
  // The read of b moved the clock on to 20 ms, so 2980 ms more make exactly 3.00 s.
  SleepMilliseconds(2980);
  ClockTime c = ReadClockTime();
  EXPECT_EQ(c.second, 3);
  EXPECT_EQ(c.hundredths, 0);
  AdvanceVirtualClock(60000);
  ClockTime d = ReadClockTime();
  EXPECT_EQ(d.minute, 8);
  EXPECT_EQ(d.hour, 15);
}

TEST_F(VirtualClockTest, MidnightTurnsTheDate) {
  UseVirtualClock({2026, 12, 31, 23, 59, 59, 50}, 0);
  // 59.50 s and 0.70 s make 60.20 s: the carry runs up to the year and leaves 20 hundredths.
  SleepMilliseconds(700);
  ClockTime t = ReadClockTime();
  EXPECT_EQ(t.year, 2027);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
  EXPECT_EQ(t.second, 0);
  EXPECT_EQ(t.hundredths, 20);
}

TEST_F(VirtualClockTest, RealClockIsPlausibleAndSleeps) {
  UseRealClock();
  EXPECT_FALSE(VirtualClockActive());
  ClockTime t = ReadClockTime();
  EXPECT_GE(t.year, 2024);
  EXPECT_GE(t.hundredths, 0);
  EXPECT_LE(t.hundredths, 99);
  auto ms = [](const ClockTime& c) {
    return ((c.hour * 60 + c.minute) * 60 + c.second) * 1000 + c.hundredths * 10;
  };
  int before = ms(ReadClockTime());
  SleepMilliseconds(50);
  int after = ms(ReadClockTime());
  // The added day keeps the difference right across midnight: from 86399980 to 30 it gives 50.
  int elapsed = (after - before + 86400000) % 86400000;
  EXPECT_GE(elapsed, 40);
  EXPECT_LT(elapsed, 2000);
}

// Key timing and the frame rate read the same clock: under the virtual one
// a lone ESC times out, and a frame falls due, without a real wait.
TEST_F(VirtualClockTest, MillisecondsForKeyTimingFollowTheClockInUse) {
  UseVirtualClock({2026, 5, 21, 15, 7, 0, 0}, 2);
  int64_t a = MonotonicMilliseconds();
  EXPECT_EQ(MonotonicMilliseconds() - a, 2);  // one read step
  SleepMilliseconds(25);
  AdvanceVirtualClock(100);
  EXPECT_EQ(MonotonicMilliseconds() - a, 2 + 2 + 25 + 100);
  ClockTime t = ReadClockTime();  // the one clock: the calendar moved as much
  EXPECT_EQ(t.hundredths, 13);

  UseRealClock();
  int64_t before = MonotonicMilliseconds();
  SleepMilliseconds(30);
  int64_t elapsed = MonotonicMilliseconds() - before;
  EXPECT_GE(elapsed, 30);
  EXPECT_LT(elapsed, 2000);
}

}  // namespace

namespace {

int PausesSeen = 0;

TEST_F(VirtualClockTest, EveryPauseCallsThePauseHookFirst) {
  // The console shows its screen there, so a pause never hides what came
  // before it.
  UseVirtualClock({2026, 5, 21, 15, 7, 0, 0}, 0);
  PausesSeen = 0;
  SetPauseHook([] { ++PausesSeen; });
  SleepMilliseconds(500);
  SleepMilliseconds(0);  // no pause, no call
  SleepMilliseconds(10);
  // Cleared before the last sleep, which goes uncounted: the 500 ms and the first 10 ms make the
  // 2.
  SetPauseHook(nullptr);
  SleepMilliseconds(10);
  EXPECT_EQ(PausesSeen, 2);
}

}  // namespace
