/*
 * Drives the speaker and the bell through one /dev/tty descriptor, opened at first use and then
 * kept open. SpeakerTonesAvailable probes it once by requesting silence, and the tone functions
 * call it first because it also fills Speaker.fd.
 */
#include "platform/sound.h"

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The KIOCSOUND ioctl takes the divisor of the 1.19318 MHz timer.
constexpr long TimerHertz = 1193180;

struct SpeakerState {
  bool checked = false;
  int fd = -1;  // the controlling terminal, when it is a virtual console
};
SpeakerState Speaker;

int ControllingTerminal() {
  if (!Speaker.checked) {
    // Set before the open, so a failed one is not tried again.
    Speaker.checked = true;
    Speaker.fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  }
  return Speaker.fd;
}

}  // namespace

bool SpeakerTonesAvailable() {
  static int available = -1;
  if (available < 0) {
    int fd = ControllingTerminal();
    available = fd >= 0 && ioctl(fd, KIOCSOUND, 0) == 0 ? 1 : 0;
  }
  return available == 1;
}

void SpeakerTone(int hertz) {
  if (!SpeakerTonesAvailable() || hertz <= 0) return;
  // 440 hertz gives the divisor 2711; the check above keeps zero out of this division.
  ioctl(Speaker.fd, KIOCSOUND, TimerHertz / hertz);
}

void SpeakerOff() {
  if (SpeakerTonesAvailable()) ioctl(Speaker.fd, KIOCSOUND, 0);
}

void TerminalBell() {
  int fd = ControllingTerminal();
  if (fd >= 0) {
    ssize_t n = write(fd, "\a", 1);
    (void)n;
  }
}
