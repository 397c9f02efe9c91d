// The signals of the terminal program: job control (a stop gives the
// terminal back, a continue takes it again), the hang-up, window size
// changes, and the restore before a signal that ends the program.

#include "platform/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/clock.h"
#include "platform/tty.h"

namespace {

volatile sig_atomic_t ResizePending = 0;
volatile sig_atomic_t Continued = 0;       // SIGCONTs so far
volatile sig_atomic_t HangUpSignalled = 0;  // a SIGHUP or SIGTERM came
volatile int64_t HangUpSignalMs = 0;        // when the first one came

void Wake() {
  Tty.wakes = Tty.wakes + 1;
  if (Tty.readWaiting && !Tty.readNonBlocking && Tty.readFd >= 0) {
    int flags = fcntl(Tty.readFd, F_GETFL);
    if (flags >= 0 && fcntl(Tty.readFd, F_SETFL, flags | O_NONBLOCK) == 0) Tty.readNonBlocking = 1;
  }
  if (Tty.wake[1] >= 0) {
    char b = 1;
    ssize_t n = write(Tty.wake[1], &b, 1);
    (void)n;  // a full pipe already wakes the reader
  }
}

void OnFatalSignal(int sig) {
  RestoreFromSignal();
  signal(sig, SIG_DFL);
  raise(sig);
}

// One hang-up is often told twice within moments: by the shell and by the
// kernel when the shell ends, or SIGTERM and SIGHUP together at shutdown.
// A second signal counts as a request to end at once only this long after
// the first.
constexpr int64_t SecondSignalAfterMs = 1000;

// SIGHUP (the connection dropped) and SIGTERM (shutdown): the key reads
// return the hang-up event, so the program saves as a quit would and ends.
// A second one while that save runs ends the program at once; the saves
// are crash-safe, so the file is then the old one or the new one.
void OnHangUp(int sig) {
  int savedErrno = errno;
  int64_t now = MonotonicMilliseconds();
  if (HangUpSignalled) {
    if (now - HangUpSignalMs >= SecondSignalAfterMs) OnFatalSignal(sig);
    errno = savedErrno;
    return;
  }
  HangUpSignalMs = now;
  HangUpSignalled = 1;
  HangUp = 1;
  Wake();
  errno = savedErrno;
}

void InstallHandler(int sig, void (*handler)(int), int flags) {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = handler;
  sa.sa_flags = flags;
  sigaction(sig, &sa, nullptr);
}

bool HoldsForeground() { return tcgetpgrp(Tty.inFd) == getpgrp(); }

// SIGTSTP: the terminal goes back to the shell before the program stops.
void OnStop(int) {
  int savedErrno = errno;
  if (Tty.open && !Tty.childHasIt && !Tty.givenBack) {
    GiveTerminalBack();
    Tty.givenBack = 1;
  }
  // Stop with the default action, then carry on here after SIGCONT (whose
  // handler has run by then).
  sig_atomic_t continuedBefore = Continued;
  InstallHandler(SIGTSTP, SIG_DFL, 0);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  InstallHandler(SIGTSTP, OnStop, SA_RESTART);
  // The kernel does not stop an orphaned process group (one that no shell
  // could continue, such as a program started straight from a terminal
  // server): the program goes on, so it takes the terminal again at once.
  if (Continued == continuedBefore && Tty.open && !Tty.childHasIt && Tty.givenBack) {
    TakeTerminalAgain();
    Tty.givenBack = 0;
    Wake();  // the key wait draws the screen again
  }
  errno = savedErrno;
}

// SIGCONT: raw mode, the alternate screen and a full redraw, once the
// program is in the foreground again (continued in the background, it
// waits without reading the terminal until `fg` makes it its own).
void OnContinue(int) {
  int savedErrno = errno;
  Continued = Continued + 1;
  if (Tty.open && !Tty.childHasIt && HoldsForeground()) {
    TakeTerminalAgain();
    Tty.givenBack = 0;
  }
  Wake();
  errno = savedErrno;
}

void OnResize(int) {
  int savedErrno = errno;
  ResizePending = 1;
  Wake();
  errno = savedErrno;
}

// Every signal whose default action ends the program restores the terminal
// first: asked from outside (INT, QUIT and the rest of the list), and best
// effort on a crash.
const int FatalSignals[] = {SIGINT,  SIGQUIT, SIGSEGV,   SIGBUS,  SIGFPE,  SIGILL,
                            SIGABRT, SIGTRAP, SIGSYS,    SIGXCPU, SIGXFSZ, SIGUSR1,
                            SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,
#ifdef SIGSTKFLT
                            SIGSTKFLT,
#endif
};

template <typename F>
void ForEachFatalSignal(F f) {
  for (int sig : FatalSignals) f(sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) f(sig);
}

}  // namespace

void InstallHandlers() {
  ForEachFatalSignal([](int sig) { InstallHandler(sig, OnFatalSignal, SA_RESETHAND); });
  InstallHandler(SIGHUP, OnHangUp, 0);
  InstallHandler(SIGTERM, OnHangUp, 0);
  // SA_RESTART keeps other calls of the program (reads, writes, waits) from
  // failing with EINTR; poll is never restarted, and the self-pipe wakes it
  // in any case, so a waiting key read sees the signal at once.
  InstallHandler(SIGTSTP, OnStop, SA_RESTART);
  InstallHandler(SIGCONT, OnContinue, SA_RESTART);
  InstallHandler(SIGWINCH, OnResize, SA_RESTART);
  // A terminal that has gone reports it as an error of the write; the
  // program goes on and saves.
  IgnoreBrokenPipe();
  // A key read that a stop and `bg` left in the background fails with EIO
  // instead of stopping the program for terminal input.
  signal(SIGTTIN, SIG_IGN);
}

void ResetHandlers() {
  ForEachFatalSignal([](int sig) { signal(sig, SIG_DFL); });
  for (int sig : {SIGHUP, SIGTERM, SIGTSTP, SIGCONT, SIGWINCH, SIGTTIN}) signal(sig, SIG_DFL);
}

bool TerminalHangUpPending() { return HangUp != 0; }

void TerminalSetHangUp() { HangUp = 1; }

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

bool TerminalTakeResize() {
  if (!ResizePending) return false;
  ResizePending = 0;
  return true;
}
