#include "display/sound.h"

#include "display/console.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "text/text.h"

void SweepSound() {
  int32_t frequency = RandomNumber(2000) + 50;
  int32_t target = RandomNumber(2000) + 50;
  int32_t step = RandomNumber(30) + 2;
  int32_t tones = RandomNumber(20) + 20;
  // Tests run headless: nothing may reach a terminal from them.
  if (Console.backend == ConsoleBackend::Headless) return;
  if (!SpeakerTonesAvailable()) {
    TerminalBell();  // a terminal emulator or SSH: the bell is the beep there
    return;
  }
  for (int32_t i = 0; i <= tones; ++i) {
    SpeakerTone(frequency);
    frequency += frequency < target ? step : -step;
    SleepMilliseconds(10);
    SpeakerOff();
  }
}
