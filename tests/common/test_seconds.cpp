#include <gtest/gtest.h>

#include "common/seconds.h"
#include "platform/clock.h"

namespace {

class SecondsClockTest : public ::testing::Test {
 protected:
  void TearDown() override { UseRealClock(); }
};

TEST_F(SecondsClockTest, SecondsAndElapsed) {
  UseVirtualClock({2026, 5, 21, 10, 20, 30, 45}, 0);
  EXPECT_DOUBLE_EQ(ClockSeconds(), 10 * 3600 + 20 * 60 + 30 + 0.45);
  double start = ClockSeconds();
  SleepMilliseconds(5500);
  EXPECT_TRUE(SecondsElapsed(start, 5));
  EXPECT_FALSE(SecondsElapsed(start, 6));
  EXPECT_TRUE(SecondsElapsed(start, 0));
  EXPECT_TRUE(SecondsElapsed(start, -3));

  // Two seconds before midnight, read three seconds after it.
  UseVirtualClock({2026, 5, 21, 23, 59, 58, 0}, 0);
  start = ClockSeconds();
  SleepMilliseconds(5000);
  EXPECT_LT(ClockSeconds(), start);
  EXPECT_TRUE(SecondsElapsed(start, 5));
  EXPECT_FALSE(SecondsElapsed(start, 6));

  // Hundredths that do not add up exactly in binary still count whole seconds.
  UseVirtualClock({2026, 5, 21, 0, 0, 10, 10}, 0);
  start = ClockSeconds();
  SleepMilliseconds(5000);
  EXPECT_TRUE(SecondsElapsed(start, 5));
}

}  // namespace
