/*
 * Serves wall-clock time, a millisecond counter and sleeping from either the system clocks or one
 * shared virtual counter, chosen at each call by the active flag. In virtual mode both readers
 * return the counter as it stood and then add the read step, so a read of either kind moves the
 * other's time too. Sleeping adds its length to that counter without blocking.
 */
#include "platform/clock.h"

#include <ctime>
#include <cerrno>

namespace {

// The virtual clock counts milliseconds from the epoch of a calendar that
// has no time zone and no daylight saving (UTC arithmetic on the given
// fields), so a test that starts at 23:59:58 sees exactly two seconds to
// midnight.
struct VirtualClockState {
  bool active = false;
  int64_t nowMs = 0;
  int readStepMs = 1;
};
VirtualClockState Virtual;

int64_t MsFromClockTime(const ClockTime& t) {
  struct tm tm {};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  time_t secs = timegm(&tm);
  // Hundredths become milliseconds: 25 of them add 250, which ClockTimeFrom divides by 10 back to
  // 25.
  return int64_t(secs) * 1000 + int64_t(t.hundredths) * 10;
}

ClockTime ClockTimeFrom(const struct tm& tm, int64_t subSecondMs) {
  ClockTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second reads as :59
  t.hundredths = int(subSecondMs / 10);
  return t;
}

}  // namespace

ClockTime ReadClockTime() {
  if (Virtual.active) {
    int64_t ms = Virtual.nowMs;
    Virtual.nowMs += Virtual.readStepMs;
    time_t secs = time_t(ms / 1000);
    struct tm tm {};
    gmtime_r(&secs, &tm);
    return ClockTimeFrom(tm, ms % 1000);
  }
  struct timespec ts {};
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm {};
  localtime_r(&ts.tv_sec, &tm);
  return ClockTimeFrom(tm, ts.tv_nsec / 1000000);
}

int64_t MonotonicMilliseconds() {
  if (Virtual.active) {
    int64_t ms = Virtual.nowMs;
    Virtual.nowMs += Virtual.readStepMs;
    return ms;
  }
  struct timespec ts {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace {
PauseHook BeforePause = nullptr;
}  // namespace

void SetPauseHook(PauseHook hook) { BeforePause = hook; }

void SleepMilliseconds(int ms) {
  if (ms <= 0) return;
  // Runs under either clock, but not for a zero or negative wait, which has already returned.
  if (BeforePause) BeforePause();
  if (Virtual.active) {
    Virtual.nowMs += ms;
    return;
  }
  struct timespec req {ms / 1000, long(ms % 1000) * 1000000L};
  // nanosleep stores the unslept remainder in req, so a wait cut short by a signal resumes instead
  // of starting over.
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

void UseVirtualClock(const ClockTime& start, int readStepMs) {
  Virtual.active = true;
  Virtual.nowMs = MsFromClockTime(start);
  // A negative step would run the clock backwards, so it counts as 0.
  Virtual.readStepMs = readStepMs < 0 ? 0 : readStepMs;
}

void AdvanceVirtualClock(int64_t ms) {
  if (Virtual.active) Virtual.nowMs += ms;
}

void UseRealClock() { Virtual.active = false; }

bool VirtualClockActive() { return Virtual.active; }
