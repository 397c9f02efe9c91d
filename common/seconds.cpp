#include "common/seconds.h"

#include "platform/clock.h"

double ClockSeconds() {
  ClockTime c = ReadClockTime();
  return c.hour * 3600 + c.minute * 60 + c.second + c.hundredths / 100.0;
}

bool SecondsElapsed(double start, int16_t n) {
  if (ClockSeconds() < start) start -= 86400;  // midnight passed since start
  // Whole hundredths: the difference of two readings is then exact.
  int64_t now = int64_t(ClockSeconds() * 100 + 0.5);
  int64_t from = int64_t(start * 100 + (start < 0 ? -0.5 : 0.5));
  int64_t seconds = (now - from) / 100;  // truncated toward zero
  return seconds >= n;
}
