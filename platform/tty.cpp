// The terminal as the program holds it: its record, the output to it (which
// never blocks the program once the terminal has gone or stalls after a
// hang-up), and giving it back to the shell and taking it again.

#include "platform/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "platform/terminal.h"

TerminalRecord Tty;
volatile sig_atomic_t HangUp = 0;

namespace {

// After a hang-up the terminal may no longer take output (a stalled link
// that has not been closed yet): a write that gets no room within this
// time, or that the hang-up signal cut short, gives the terminal up.
constexpr int StalledOutputMs = 1000;

// The terminal takes no more output. From now on its descriptor, and
// standard output and error where they are a terminal, write into
// /dev/null, so that no later write (the closing lines, an error report,
// the flush at exit) can wait on it.
void GiveUpTerminalOutput() {
  Tty.gone = 1;
  int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  termios t;
  for (int fd : {Tty.outFd, int(STDOUT_FILENO), int(STDERR_FILENO)})
    if (fd == Tty.outFd || tcgetattr(fd, &t) == 0) dup2(null, fd);
  close(null);
}

}  // namespace

// Writes all bytes; false when they did not all go out. The terminal is
// given up for good (nothing more is written) once it has gone (EIO after a
// hang-up, EPIPE) or, after a hang-up, stalls: output never holds up the
// save and the end of the program. `bounded` waits at most StalledOutputMs
// for room also without a hang-up (the short strings the signal handlers
// write: a handler must never hang on a stalled terminal).
bool WriteRaw(const char* data, size_t length, bool bounded) {
  size_t done = 0;
  while (done < length && !Tty.gone) {
    if (HangUp || bounded) {
      pollfd p{Tty.outFd, POLLOUT, 0};
      int r = poll(&p, 1, StalledOutputMs);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
        if (HangUp || r != 0) GiveUpTerminalOutput();
        break;
      }
    }
    ssize_t n = write(Tty.outFd, data + done, length - done);
    if (n < 0 && errno == EINTR && !HangUp) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{Tty.outFd, POLLOUT, 0};
      poll(&p, 1, 100);
      continue;
    }
    // A blocking terminal write ends short only when a signal cuts it.
    if (n <= 0 || (HangUp && size_t(n) < length - done)) {
      GiveUpTerminalOutput();
      break;
    }
    done += size_t(n);
  }
  return done == length;
}

// The terminal as the shell had it: normal screen, cursor shown, cooked mode.
// TCSANOW, and the typed input dropped apart: a flushing tcsetattr would
// wait for the output to drain, for ever on a stalled link.
void GiveTerminalBack() {
  WriteRaw(Tty.restore, Tty.restoreLength, true);
  tcsetattr(Tty.inFd, TCSANOW, &Tty.saved);
  tcflush(Tty.inFd, TCIFLUSH);
}

// Raw mode and the program's screen again; the next frame is drawn in full.
void TakeTerminalAgain() {
  tcsetattr(Tty.inFd, TCSANOW, &Tty.raw);
  tcflush(Tty.inFd, TCIFLUSH);
  WriteRaw(Tty.start, Tty.startLength, true);
  Tty.redraw = 1;
}

// Given back for a stop already, the terminal is the shell's: it is not
// set again (from the background that would stop the ending program for
// tty output, with the save done and the end never reached).
void RestoreFromSignal() {
  if (Tty.open && !Tty.childHasIt && !Tty.givenBack) GiveTerminalBack();
}

bool TerminalWrite(const char* data, size_t size) {
  if (!Tty.open || Tty.gone) return false;
  // Stopped and continued in the background, or a child has the terminal:
  // the screen is drawn in full once it is ours again.
  if (Tty.givenBack || Tty.childHasIt) return true;
  return WriteRaw(data, size, false);
}
