#pragma once
#include <cstdint>

// The seconds clock of the access retry: seconds since midnight, read from
// the platform clock.
double ClockSeconds();
// True when n whole seconds have passed since start (across midnight too).
bool SecondsElapsed(double start, int16_t n);
