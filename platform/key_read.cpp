// The key wait on the terminal: a blocking read in the foreground, a poll
// with a time limit, in the background or without a descriptor of our own.

#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/clock.h"
#include "platform/tty.h"

namespace {

// In the background the key wait looks this often whether `fg` has made
// the terminal the program's again.
constexpr int BackgroundCheckMs = 200;

void DrainWakes() {
  Tty.wakesSeen = Tty.wakes;
  char drain[64];
  while (Tty.wake[0] >= 0 && read(Tty.wake[0], drain, sizeof drain) > 0) {
  }
}

// The key wait without a time limit, in the foreground: read() alone. A
// signal that came before the wait began returns at once; one that comes
// during it makes the descriptor non-blocking (see Wake), so the read ends
// with EINTR or, restarted, with EAGAIN.
int BlockingRead(uint8_t* buffer, int max) {
  Tty.readWaiting = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const bool signalled = Tty.wakes != Tty.wakesSeen;
  ssize_t n = signalled ? 0 : read(Tty.readFd, buffer, size_t(max));
  // errno only after a failed read: what a key touches after the wait is
  // what it costs.
  const int error = n < 0 ? errno : 0;
  Tty.readWaiting = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (Tty.readNonBlocking) {
    int flags = fcntl(Tty.readFd, F_GETFL);
    if (flags >= 0) fcntl(Tty.readFd, F_SETFL, flags & ~O_NONBLOCK);
    Tty.readNonBlocking = 0;
  }
  if (Tty.wakes != Tty.wakesSeen) DrainWakes();
  if (n > 0) return int(n);
  if (signalled || error == EINTR || error == EAGAIN) return 0;
  // EIO: the terminal has gone, or the read is in the background (SIGTTIN
  // is ignored): continued there after a stop, or started there with
  // SIGTTOU ignored. The waits then look for the foreground, as after a
  // stop, instead of reading again at once.
  if (error == EIO) {
    pid_t foreground = tcgetpgrp(Tty.inFd);
    if (foreground > 0 && foreground != Tty.group) {
      Tty.readInBackground = true;
      return 0;
    }
  }
  return -1;
}

int PollRead(uint8_t* buffer, int max, int timeoutMs, bool background);

}  // namespace

int TerminalRead(uint8_t* buffer, int max, int timeoutMs) {
  if (!Tty.open) return -1;
  if (HangUp) return 0;
  // Continued in the background (`bg`), the program leaves the terminal to
  // the shell and does not read it: a read there would stop it inside
  // read(), and after `fg` that read would go on waiting for a key with the
  // screen still blank. The shell's `fg` sends no SIGCONT to a job that
  // runs, so the terminal is taken again here once it is ours.
  // Only a program that gave the terminal back for a stop, or whose read
  // found the background, is asked where it runs, so a key read in the
  // foreground costs nothing more than the read.
  bool background = false;
  if (Tty.givenBack || Tty.readInBackground) {
    const pid_t foreground = tcgetpgrp(Tty.inFd);
    if (foreground == Tty.group && !Tty.childHasIt) {
      Tty.readInBackground = false;
      if (Tty.givenBack) {
        TakeTerminalAgain();
        Tty.givenBack = 0;
        return 0;
      }
    }
    background = foreground > 0 && foreground != Tty.group;
  }
  if (!background && timeoutMs < 0 && Tty.readFd >= 0) return BlockingRead(buffer, max);
  return PollRead(buffer, max, timeoutMs, background);
}

namespace {

// The key wait with a time limit, in the background, or without our own
// descriptor: poll() on the terminal and the wake pipe, then read(). Out
// of line, so that the blocking read's path stays short.
int PollRead(uint8_t* buffer, int max, int timeoutMs, bool background) {
  if (background && (timeoutMs < 0 || timeoutMs > BackgroundCheckMs)) timeoutMs = BackgroundCheckMs;
  pollfd p[2] = {{background ? -1 : Tty.inFd, POLLIN, 0}, {Tty.wake[0], POLLIN, 0}};
  int r = poll(p, Tty.wake[0] >= 0 ? 2 : 1, timeoutMs);
  if (r < 0) return errno == EINTR ? 0 : -1;
  // A wait that ran out took its time on the virtual clock as well, so the
  // key timing of a test that uses it sees the lone ESC time out.
  if (r == 0 && timeoutMs > 0) AdvanceVirtualClock(timeoutMs);
  if (Tty.wake[0] >= 0 && p[1].revents) DrainWakes();
  if (HangUp || !(p[0].revents)) return 0;
  if (p[0].revents & (POLLERR | POLLNVAL)) return -1;
  ssize_t n = read(Tty.inFd, buffer, size_t(max));
  if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
  if (n == 0) return -1;
  return int(n);
}

}  // namespace
