// The controlling terminal: opened in raw mode, given back to the shell and
// taken again, its restore and start strings, its size.

#include "platform/terminal.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/tty.h"

bool TerminalOpen() {
  if (Tty.open) return true;
  int in = STDIN_FILENO, out = STDOUT_FILENO;
  bool own = false;
  if (!isatty(in) || !isatty(out)) {
    int fd = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    in = out = fd;
    own = true;
  }
  termios saved;
  if (tcgetattr(in, &saved) != 0) {
    if (own) close(in);
    return false;
  }
  termios raw = saved;
  raw.c_iflag &= ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~tcflag_t(OPOST);
  // The suspend key (Ctrl-Z, or whatever `stty susp` names) still stops
  // the program, through SIGTSTP as `kill -TSTP` would; interrupt and quit
  // are no signals but plain keys, which no menu takes: an interrupt must
  // never end the program past its save.
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  Tty.inFd = in;
  Tty.outFd = out;
  Tty.ownFd = own;
  Tty.saved = saved;
  Tty.raw = raw;
  Tty.restoreLength = 0;
  Tty.startLength = 0;
  Tty.givenBack = 0;
  Tty.childHasIt = 0;
  Tty.redraw = 0;
  Tty.gone = 0;
  Tty.readInBackground = false;
  if (Tty.wake[0] < 0 && pipe2(Tty.wake, O_CLOEXEC | O_NONBLOCK) != 0) Tty.wake[0] = Tty.wake[1] = -1;
  InstallHandlers();
  if (tcsetattr(in, TCSAFLUSH, &raw) != 0) {
    if (own) close(in);
    return false;
  }
  Tty.group = getpgrp();
  // The terminal opened again gives a descriptor of our own; without /proc
  // the key wait polls the shared one instead.
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", in);
  if (Tty.readFd < 0) Tty.readFd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (Tty.readFd >= 0 && !isatty(Tty.readFd)) {
    close(Tty.readFd);
    Tty.readFd = -1;
  }
  Tty.open = true;
  return true;
}

bool TerminalIsOpen() { return Tty.open; }

void TerminalSuspend() {
  if (!Tty.open || Tty.childHasIt) return;
  if (!Tty.givenBack) GiveTerminalBack();
  Tty.childHasIt = 1;
}

void TerminalResume() {
  if (!Tty.open || !Tty.childHasIt) return;
  Tty.childHasIt = 0;
  Tty.givenBack = 0;
  TakeTerminalAgain();
}

namespace {

void CopySignalString(char* to, size_t capacity, size_t& length, const std::string& bytes) {
  size_t n = bytes.size() < capacity ? bytes.size() : capacity - 1;
  // Set the length to 0 first so a signal in between never sees half a copy.
  length = 0;
  std::memcpy(to, bytes.data(), n);
  length = n;
}

}  // namespace

void TerminalSetRestoreString(const std::string& bytes) {
  CopySignalString(Tty.restore, sizeof Tty.restore, Tty.restoreLength, bytes);
}

void TerminalSetStartString(const std::string& bytes) {
  CopySignalString(Tty.start, sizeof Tty.start, Tty.startLength, bytes);
}

void TerminalStart() {
  if (!Tty.open) return;
  WriteRaw(Tty.start, Tty.startLength, true);
  Tty.redraw = 1;
}

bool TerminalTakeRedraw() {
  if (!Tty.redraw) return false;
  Tty.redraw = 0;
  return true;
}

void TerminalClose() {
  if (!Tty.open) return;
  RestoreFromSignal();
  Tty.open = false;
  if (Tty.ownFd) close(Tty.inFd);
  if (Tty.readFd >= 0) close(Tty.readFd);
  Tty.readFd = -1;
  ResetHandlers();
}

bool TerminalGetSize(int& columns, int& rows) {
  winsize ws{};
  if (!Tty.open || ioctl(Tty.outFd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
    return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}
