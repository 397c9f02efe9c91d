#pragma once
#include <signal.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>

// The controlling terminal as the files of platform/ that drive it share
// it: the record, its output and the hand-back (tty.cpp), raw mode
// (raw_mode.cpp), the key read (key_read.cpp) and the signals of job
// control (signals.cpp). The public interface is platform/terminal.h.

struct TerminalRecord {
  bool open = false;
  int inFd = -1, outFd = -1;
  bool ownFd = false;  // opened /dev/tty ourselves
  // Set and read by the signal handlers too.
  volatile sig_atomic_t givenBack = 0;   // restored for a stop; taken again on continue
  volatile sig_atomic_t childHasIt = 0;  // a child program runs with the terminal
  volatile sig_atomic_t redraw = 0;      // taken again: the screen must be drawn in full
  volatile sig_atomic_t gone = 0;        // a write failed for good: output is dropped
  int wake[2] = {-1, -1};  // self-pipe: a signal wakes a waiting key read
  pid_t group = 0;         // our process group, which the program never changes
  // A key wait without a time limit blocks in read() on a descriptor of
  // our own (the shell's is never made non-blocking), one system call per
  // key. A signal that comes while `readWaiting` is set makes it
  // non-blocking, so the read returns whether it had begun or not.
  int readFd = -1;
  volatile sig_atomic_t readWaiting = 0;
  volatile sig_atomic_t readNonBlocking = 0;
  volatile sig_atomic_t wakes = 0;  // signals that woke the key wait so far
  sig_atomic_t wakesSeen = 0;
  bool readInBackground = false;  // the last read found another group in the foreground
  termios saved{};
  termios raw{};
  char restore[256] = {0};  // gives the terminal back (normal screen, cursor shown)
  size_t restoreLength = 0;
  char start[256] = {0};    // takes it again (alternate screen, cleared)
  size_t startLength = 0;
};
extern TerminalRecord Tty;

// A hang-up is pending: from a signal or a terminal that has gone.
extern volatile sig_atomic_t HangUp;

// Everything the signal handlers call is async-signal-safe: only write,
// poll, open, dup2, close, fcntl, tcgetattr, tcsetattr, tcflush, tcgetpgrp,
// getpgrp, sigaction, sigprocmask, clock_gettime and raise.

// Writes all bytes; false when they did not all go out.
bool WriteRaw(const char* data, size_t length, bool bounded);
// The terminal as the shell had it, and raw mode and the program's screen
// again.
void GiveTerminalBack();
void TakeTerminalAgain();
// Gives the terminal back unless it is already.
void RestoreFromSignal();
// The handlers of signals.cpp, installed while the terminal is open.
void InstallHandlers();
void ResetHandlers();
