#include "platform/terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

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
  // Last, so that what a key touches above shares a cache line or two.
  termios saved{};
  termios raw{};
  char restore[256] = {0};  // gives the terminal back (normal screen, cursor shown)
  size_t restoreLength = 0;
  char start[256] = {0};    // takes it again (alternate screen, cleared)
  size_t startLength = 0;
};
TerminalRecord Tty;

volatile sig_atomic_t ResizePending = 0;
volatile sig_atomic_t Continued = 0;       // SIGCONTs so far
volatile sig_atomic_t HangUp = 0;          // from a signal or a terminal that has gone
volatile sig_atomic_t HangUpSignalled = 0;  // a SIGHUP or SIGTERM came
volatile int64_t HangUpSignalMs = 0;        // when the first one came

// Terminfo indexes (term.h order).
constexpr int BoolBackColorErase = 28;
constexpr int NumMaxColors = 13;
constexpr int StrCursorAddress = 10;
constexpr int StrCursorInvisible = 13;
constexpr int StrEnterCaMode = 28;
constexpr int StrEraseChars = 37;

int16_t Short(const uint8_t* p) { return int16_t(p[0] | (p[1] << 8)); }
int32_t Long(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                 (uint32_t(p[3]) << 24));
}

// Everything below that a signal handler calls is async-signal-safe: only
// write, poll, open, dup2, close, fcntl, tcgetattr, tcsetattr, tcflush,
// tcgetpgrp, getpgrp, sigaction, sigprocmask, clock_gettime and raise.

// After a hang-up the terminal may no longer take output (a stalled link
// that has not been closed yet): a write that gets no room within this
// time, or that the hang-up signal cut short, gives the terminal up.
constexpr int StalledOutputMs = 1000;

// In the background the key wait looks this often whether `fg` has made
// the terminal the program's again.
constexpr int BackgroundCheckMs = 200;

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

// Given back for a stop already, the terminal is the shell's: it is not
// set again (from the background that would stop the ending program for
// tty output, with the save done and the end never reached).
void RestoreFromSignal() {
  if (Tty.open && !Tty.childHasIt && !Tty.givenBack) GiveTerminalBack();
}

void OnFatalSignal(int sig) {
  RestoreFromSignal();
  signal(sig, SIG_DFL);
  raise(sig);
}

int64_t MonotonicMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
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
  int64_t now = MonotonicMs();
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

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& data) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  data.clear();
  uint8_t buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    data.insert(data.end(), buf, buf + n);
    if (data.size() > (1u << 20)) break;  // no terminfo entry is this large
  }
  std::fclose(f);
  return true;
}

}  // namespace

bool ParseTerminfo(const uint8_t* data, size_t size, TerminalCapabilities& caps) {
  if (size < 12) return false;
  int magic = Short(data);
  int numberSize = magic == 0432 ? 2 : magic == 01036 ? 4 : 0;
  if (numberSize == 0) return false;
  int namesSize = Short(data + 2), boolCount = Short(data + 4), numCount = Short(data + 6),
      strCount = Short(data + 8), strTableSize = Short(data + 10);
  if (namesSize < 0 || boolCount < 0 || numCount < 0 || strCount < 0 || strTableSize < 0)
    return false;
  size_t pos = 12 + size_t(namesSize) + size_t(boolCount);
  if (pos % 2) ++pos;
  size_t numbers = pos;
  pos += size_t(numCount) * size_t(numberSize);
  size_t strings = pos;
  pos += size_t(strCount) * 2;

  pos += size_t(strTableSize);
  if (pos > size) return false;

  auto number = [&](int index) -> int {
    if (index >= numCount) return -1;
    const uint8_t* p = data + numbers + size_t(index) * size_t(numberSize);
    return numberSize == 2 ? Short(p) : Long(p);
  };
  auto hasString = [&](int index) -> bool {
    if (index >= strCount) return false;
    int off = Short(data + strings + size_t(index) * 2);
    return off >= 0 && off < strTableSize;
  };

  TerminalCapabilities result;
  result.entryFound = true;
  result.charset = caps.charset;
  int colours = number(NumMaxColors);
  result.colours = colours < 0 ? 0 : colours;
  result.cursorAddress = hasString(StrCursorAddress);
  result.cursorVisibility = hasString(StrCursorInvisible);
  result.alternateScreen = hasString(StrEnterCaMode);
  result.eraseCharacters = hasString(StrEraseChars);
  result.cursorStyle = false;
  result.backColorErase = BoolBackColorErase < boolCount && data[12 + namesSize + BoolBackColorErase] == 1;

  // Extended section: user capabilities by name; "Ss" is the cursor style.
  if (pos % 2) ++pos;
  if (pos + 10 <= size) {
    int extBools = Short(data + pos), extNums = Short(data + pos + 2),
        extStrs = Short(data + pos + 4), extTableSize = Short(data + pos + 8);
    if (extBools >= 0 && extNums >= 0 && extStrs >= 0 && extTableSize >= 0) {
      size_t p = pos + 10 + size_t(extBools);
      if (p % 2) ++p;
      p += size_t(extNums) * size_t(numberSize);
      size_t valueOffsets = p;
      p += size_t(extStrs) * 2;
      size_t nameOffsets = p;
      int nameCount = extBools + extNums + extStrs;
      p += size_t(nameCount) * 2;
      size_t extTable = p;
      if (extTable + size_t(extTableSize) <= size) {
        // The names follow the string values in the table.
        size_t namesStart = 0;
        for (int i = 0; i < extStrs; ++i) {
          int off = Short(data + valueOffsets + size_t(i) * 2);
          if (off < 0) continue;
          size_t q = size_t(off);
          while (q < size_t(extTableSize) && data[extTable + q] != 0) ++q;
          if (q + 1 > namesStart) namesStart = q + 1;
        }
        for (int i = 0; i < extStrs; ++i) {
          int nameIndex = extBools + extNums + i;
          int off = Short(data + nameOffsets + size_t(nameIndex) * 2);
          int valueOff = Short(data + valueOffsets + size_t(i) * 2);
          if (off < 0 || valueOff < 0) continue;
          size_t q = namesStart + size_t(off);
          if (q + 3 > size_t(extTableSize)) continue;
          const uint8_t* name = data + extTable + q;
          if (name[0] == 'S' && name[1] == 's' && name[2] == 0) result.cursorStyle = true;
        }
      }
    }
  }
  caps = result;
  return true;
}

namespace {

TerminalCapabilities LookUpTerminal(const char* term);

// The environment an answer depends on, end to end.
std::string CapabilitiesKey(const char* term) {
  std::string key = term ? term : "";
  for (const char* var : {"VALE_CHARSET", "LC_ALL", "LC_CTYPE", "LANG", "TERMINFO", "HOME",
                          "TERMINFO_DIRS"}) {
    key += '\0';
    if (const char* v = std::getenv(var)) key += v;
  }
  return key;
}

// The start asks once whether the terminal can be used and again to set it
// up: the second time costs no file.
struct CapabilitiesMemo {
  bool known = false;
  std::string key;
  TerminalCapabilities caps;
};
CapabilitiesMemo LastCapabilities;

}  // namespace

TerminalCapabilities ReadTerminalCapabilities(const char* term) {
  if (!term) term = std::getenv("TERM");
  std::string key = CapabilitiesKey(term);
  if (!LastCapabilities.known || LastCapabilities.key != key) {
    LastCapabilities.caps = LookUpTerminal(term);
    LastCapabilities.key = std::move(key);
    LastCapabilities.known = true;
  }
  return LastCapabilities.caps;
}

namespace {

TerminalCapabilities LookUpTerminal(const char* term) {
  TerminalCapabilities caps;  // plain ANSI terminal
  caps.charset = ReadCharacterSet();
  if (!term || !*term || std::strchr(term, '/') || std::strstr(term, "..")) return caps;
  if (std::strcmp(term, "dumb") == 0) {
    caps.colours = 0;
    caps.cursorAddress = false;
    caps.cursorVisibility = false;
    caps.alternateScreen = false;
    return caps;
  }
  std::vector<std::string> dirs;
  if (const char* t = std::getenv("TERMINFO")) dirs.push_back(t);
  if (const char* h = std::getenv("HOME")) dirs.push_back(std::string(h) + "/.terminfo");
  if (const char* list = std::getenv("TERMINFO_DIRS")) {
    std::string s = list;
    size_t start = 0;
    while (start <= s.size()) {
      size_t colon = s.find(':', start);
      if (colon == std::string::npos) colon = s.size();
      if (colon > start) dirs.push_back(s.substr(start, colon - start));
      start = colon + 1;
    }
  }
  for (const char* d : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo",
                        "/usr/lib/terminfo"})
    dirs.push_back(d);
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02x", unsigned(uint8_t(term[0])));
  std::vector<uint8_t> data;
  for (const std::string& dir : dirs) {
    for (const std::string& sub : {std::string(1, term[0]), std::string(hex)}) {
      if (ReadWholeFile(dir + "/" + sub + "/" + term, data) &&
          ParseTerminfo(data.data(), data.size(), caps))
        return caps;
    }
  }
  return caps;
}

}  // namespace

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

bool TerminalWrite(const char* data, size_t size) {
  if (!Tty.open || Tty.gone) return false;
  // Stopped and continued in the background, or a child has the terminal:
  // the screen is drawn in full once it is ours again.
  if (Tty.givenBack || Tty.childHasIt) return true;
  return WriteRaw(data, size, false);
}

namespace {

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
[[gnu::noinline]] int PollRead(uint8_t* buffer, int max, int timeoutMs, bool background) {
  if (background && (timeoutMs < 0 || timeoutMs > BackgroundCheckMs)) timeoutMs = BackgroundCheckMs;
  pollfd p[2] = {{background ? -1 : Tty.inFd, POLLIN, 0}, {Tty.wake[0], POLLIN, 0}};
  int r = poll(p, Tty.wake[0] >= 0 ? 2 : 1, timeoutMs);
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (Tty.wake[0] >= 0 && p[1].revents) DrainWakes();
  if (HangUp || !(p[0].revents)) return 0;
  if (p[0].revents & (POLLERR | POLLNVAL)) return -1;
  ssize_t n = read(Tty.inFd, buffer, size_t(max));
  if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
  if (n == 0) return -1;
  return int(n);
}

}  // namespace

bool TerminalHangUpPending() { return HangUp != 0; }

void TerminalSetHangUp() { HangUp = 1; }

void IgnoreBrokenPipe() { signal(SIGPIPE, SIG_IGN); }

bool TerminalGetSize(int& columns, int& rows) {
  winsize ws{};
  if (!Tty.open || ioctl(Tty.outFd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0 || ws.ws_row == 0)
    return false;
  columns = ws.ws_col;
  rows = ws.ws_row;
  return true;
}

bool TerminalTakeResize() {
  if (!ResizePending) return false;
  ResizePending = 0;
  return true;
}

int64_t TerminalMillis() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void StreamWrite(const char* data, size_t size) { std::fwrite(data, 1, size, stdout); }

void StreamFlush() { std::fflush(stdout); }

int StdinReadByte() {
  std::fflush(stdout);
  int c = std::getchar();
  return c == EOF ? -1 : c;
}

CharacterSet ReadCharacterSet() {
  if (const char* forced = std::getenv("VALE_CHARSET")) {
    if (strcasecmp(forced, "cp437") == 0) return CharacterSet::Cp437;
    if (strcasecmp(forced, "utf-8") == 0 || strcasecmp(forced, "utf8") == 0)
      return CharacterSet::Utf8;
    if (strcasecmp(forced, "ascii") == 0) return CharacterSet::Ascii;
  }
  // The code set of the locale as the C library knows it ("" resolves
  // LC_ALL, LC_CTYPE and LANG in that order).
  if (locale_t loc = newlocale(LC_CTYPE_MASK, "", locale_t(nullptr))) {
    bool utf8 = strcasecmp(nl_langinfo_l(CODESET, loc), "UTF-8") == 0;
    freelocale(loc);
    return utf8 ? CharacterSet::Utf8 : CharacterSet::Ascii;
  }
  // A locale that is not installed here (common over SSH, where the client
  // sends its LANG): its name says what the terminal speaks.
  const char* name = nullptr;
  for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) {
      name = v;
      break;
    }
  }
  if (!name) return CharacterSet::Ascii;
  std::string lower;
  for (const char* c = name; *c; ++c) lower += char(std::tolower(uint8_t(*c)));
  bool utf8 = lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  return utf8 ? CharacterSet::Utf8 : CharacterSet::Ascii;
}
