#include "platform/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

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
  termios saved{};
  termios raw{};
  char restore[256] = {0};
  size_t restoreLength = 0;
};
TerminalRecord Tty;

volatile sig_atomic_t ResizePending = 0;

// Terminfo indexes (term.h order).
constexpr int BoolBackColorErase = 28;
constexpr int NumMaxColors = 13;
constexpr int StrCursorInvisible = 13;
constexpr int StrEnterCaMode = 28;

int16_t Short(const uint8_t* p) { return int16_t(p[0] | (p[1] << 8)); }
int32_t Long(const uint8_t* p) {
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                 (uint32_t(p[3]) << 24));
}

// Async-signal-safe: only write and tcsetattr.
void RestoreFromSignal() {
  if (!Tty.open) return;
  size_t done = 0;
  while (done < Tty.restoreLength) {
    ssize_t n = write(Tty.outFd, Tty.restore + done, Tty.restoreLength - done);
    if (n <= 0) break;
    done += size_t(n);
  }
  tcsetattr(Tty.inFd, TCSAFLUSH, &Tty.saved);
}

void OnFatalSignal(int sig) {
  RestoreFromSignal();
  signal(sig, SIG_DFL);
  raise(sig);
}

void OnResize(int) { ResizePending = 1; }

void InstallHandlers() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = OnFatalSignal;
  sa.sa_flags = SA_RESETHAND;
  // A dropped SSH session (HUP), kill (TERM), INT and QUIT from outside, and
  // best effort on a crash.
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    sigaction(sig, &sa, nullptr);
  struct sigaction wa;
  std::memset(&wa, 0, sizeof wa);
  sigemptyset(&wa.sa_mask);
  wa.sa_handler = OnResize;
  // SA_RESTART keeps other calls of the program (reads, writes, waits) from
  // failing with EINTR on a resize; poll is never restarted, so a waiting
  // key read still wakes up to redraw.
  wa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &wa, nullptr);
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
  int colours = number(NumMaxColors);
  result.colours = colours < 0 ? 0 : colours;
  result.cursorVisibility = hasString(StrCursorInvisible);
  result.alternateScreen = hasString(StrEnterCaMode);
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

TerminalCapabilities ReadTerminalCapabilities(const char* term) {
  if (!term) term = std::getenv("TERM");
  TerminalCapabilities caps;  // plain ANSI terminal
  if (!term || !*term || std::strchr(term, '/') || std::strstr(term, "..")) return caps;
  if (std::strcmp(term, "dumb") == 0) {
    caps.colours = 0;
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
  raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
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
  InstallHandlers();
  if (tcsetattr(in, TCSAFLUSH, &raw) != 0) {
    if (own) close(in);
    return false;
  }
  Tty.open = true;
  return true;
}

bool TerminalIsOpen() { return Tty.open; }

void TerminalSuspend() {
  if (!Tty.open) return;
  RestoreFromSignal();
}

void TerminalResume() {
  if (!Tty.open) return;
  tcsetattr(Tty.inFd, TCSAFLUSH, &Tty.raw);
}

void TerminalSetRestoreString(const std::string& bytes) {
  size_t n = bytes.size() < sizeof Tty.restore ? bytes.size() : sizeof Tty.restore - 1;
  // Set the length to 0 first so a signal in between never sees half a copy.
  Tty.restoreLength = 0;
  std::memcpy(Tty.restore, bytes.data(), n);
  Tty.restoreLength = n;
}

void TerminalClose() {
  if (!Tty.open) return;
  RestoreFromSignal();
  Tty.open = false;
  if (Tty.ownFd) close(Tty.inFd);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
                  SIGWINCH})
    signal(sig, SIG_DFL);
}

bool TerminalWrite(const char* data, size_t size) {
  if (!Tty.open) return false;
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(Tty.outFd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd p{Tty.outFd, POLLOUT, 0};
        poll(&p, 1, 100);
        continue;
      }
      return false;
    }
    done += size_t(n);
  }
  return true;
}

int TerminalRead(uint8_t* buffer, int max, int timeoutMs) {
  if (!Tty.open) return -1;
  pollfd p{Tty.inFd, POLLIN, 0};
  int r = poll(&p, 1, timeoutMs);
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r == 0) return 0;
  if (p.revents & (POLLERR | POLLNVAL)) return -1;
  ssize_t n = read(Tty.inFd, buffer, size_t(max));
  if (n < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
  if (n == 0) return -1;
  return int(n);
}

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
