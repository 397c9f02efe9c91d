#pragma once
#include <cstdint>

// The one clock of the programs. Tests switch it to a virtual clock that
// advances only when the program sleeps or reads it, so that three-second
// windows, ten-second retries and the midnight wrap run in milliseconds.

struct ClockTime {
  int year;        // e.g. 2026
  int month;       // 1..12
  int day;         // 1..31
  int hour;        // 0..23
  int minute;      // 0..59
  int second;      // 0..59
  int hundredths;  // 0..99
};

// Local date and time of day (real or virtual).
ClockTime ReadClockTime();

// Milliseconds on a clock that never goes back (real: since an arbitrary
// start; virtual: the virtual clock, advanced by readStepMs at every read
// as ReadClockTime is), for key timing and the frame rate. Under the real
// clock it is only clock_gettime, so a signal handler may call it.
int64_t MonotonicMilliseconds();

// Waits the given number of milliseconds (real sleep, or virtual advance).
void SleepMilliseconds(int ms);
// Called before every wait of SleepMilliseconds: the console sends the
// screen there, so what a program shows before a pause (a start-up line, a
// title, the screen of an access retry) is seen during it.
using PauseHook = void (*)();
void SetPauseHook(PauseHook hook);

// Virtual clock for tests: starts at the given moment; every ReadClockTime
// advances it by readStepMs (so busy waits end), every sleep by its length.
void UseVirtualClock(const ClockTime& start, int readStepMs = 1);
void AdvanceVirtualClock(int64_t ms);
void UseRealClock();
bool VirtualClockActive();
