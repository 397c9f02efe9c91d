// bytemeter: what a full-screen program costs on the wire.
//
//   bytemeter [--term TERM] [--settle MS] [--show] --keys "KEY KEY ..." -- PROGRAM [ARGS]
//
// Runs PROGRAM on a pseudo-terminal of 80 x 25, waits until its output has
// been quiet for the settle time (default 300 ms), then sends each key of
// the script and reports the bytes written after it. Keys: Up Down Left
// Right Home End PgUp PgDn Ins Del Enter Esc Tab BS Space F1..F10, sleep:MS,
// and any other word as its literal characters. Every step is checked for
// raw control bytes outside escape sequences (once the program has left the
// alternate screen, CR and LF are allowed: the closing lines are plain text;
// a BEL is reported as a bell). The exit status is 1 when any step has such
// a byte, 0 otherwise.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

int64_t Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

struct Step {
  std::string name;
  std::string bytes;
  bool ended = false;  // the program ended during this step
};

// Reads until nothing arrived for settleMs (or the child closed the pty).
// Returns false at end of output.
bool ReadQuiet(int fd, int settleMs, std::string& out, int maxMs = 10000) {
  int64_t start = Now(), last = Now();
  char buf[65536];
  for (;;) {
    int64_t now = Now();
    if (now - last >= settleMs || now - start >= maxMs) return true;
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, int(settleMs - (now - last)));
    if (r < 0) continue;
    if (r == 0) return true;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    out.append(buf, size_t(n));
    last = Now();
  }
}

std::string KeyBytes(const std::string& key) {
  static const struct { const char* name; const char* bytes; } Keys[] = {
      {"Up", "\x1b[A"},     {"Down", "\x1b[B"},   {"Right", "\x1b[C"},  {"Left", "\x1b[D"},
      {"Home", "\x1b[H"},   {"End", "\x1b[F"},    {"PgUp", "\x1b[5~"},  {"PgDn", "\x1b[6~"},
      {"Ins", "\x1b[2~"},   {"Del", "\x1b[3~"},   {"Enter", "\r"},      {"Esc", "\x1b"},
      {"Tab", "\t"},        {"BS", "\x7f"},       {"Space", " "},       {"F1", "\x1bOP"},
      {"F2", "\x1bOQ"},     {"F3", "\x1bOR"},     {"F4", "\x1bOS"},     {"F5", "\x1b[15~"},
      {"F6", "\x1b[17~"},   {"F7", "\x1b[18~"},   {"F8", "\x1b[19~"},   {"F9", "\x1b[20~"},
      {"F10", "\x1b[21~"},
  };
  for (const auto& k : Keys)
    if (key == k.name) return k.bytes;
  return key;
}

// Counts bytes below 0x20 (and 0x7F) that are not part of an escape
// sequence. CSI runs to its final byte, OSC to BEL or ST, other ESC forms
// take one more byte. After the program has left the alternate screen (or
// when it has ended), CR and LF are plain line ends of the closing lines.
// A BEL is the console's beep, counted in `bells` (no cell glyph is ever
// sent as BEL).
int RawControlBytes(const std::string& s, bool& leftScreen, int& bells) {
  int raw = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t c = uint8_t(s[i]);
    if (c == 0x1b && i + 1 < s.size()) {
      uint8_t n = uint8_t(s[i + 1]);
      if (n == '[') {
        size_t j = i + 2;
        while (j < s.size() && uint8_t(s[j]) >= 0x20 && uint8_t(s[j]) <= 0x3F) ++j;
        while (j < s.size() && uint8_t(s[j]) >= 0x20 && uint8_t(s[j]) <= 0x2F) ++j;
        if (s.compare(i, j + 1 - i, "\x1b[?1049l") == 0) leftScreen = true;
        i = j;  // the final byte
      } else if (n == ']') {
        size_t j = i + 2;
        while (j < s.size() && s[j] != '\x07' && !(s[j] == '\x1b' && j + 1 < s.size() && s[j + 1] == '\\')) ++j;
        i = j < s.size() && s[j] == '\x1b' ? j + 1 : j;
      } else {
        i += 1;
      }
      continue;
    }
    if (c == 0x1b) {
      ++raw;
      continue;
    }
    if (leftScreen && (c == '\r' || c == '\n')) continue;
    if (c == 0x07) {
      ++bells;
      continue;
    }
    if (c < 0x20 || c == 0x7f) ++raw;
  }
  return raw;
}

std::string Visible(const std::string& s) {
  std::string out;
  for (char ch : s) {
    uint8_t c = uint8_t(ch);
    if (c == 0x1b) {
      out += "\\e";
    } else if (c < 0x20 || c == 0x7f) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02x", c);
      out += b;
    } else {
      out += ch;
    }
  }
  return out;
}

int Usage() {
  std::fputs(
      "usage: bytemeter [--term TERM] [--settle MS] [--show] --keys \"KEY ...\" -- PROGRAM "
      "[ARGS]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string term = "xterm-256color", keys;
  int settle = 300;
  bool show = false;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a == "--term" && i + 1 < argc) term = argv[++i];
    else if (a == "--settle" && i + 1 < argc) settle = std::atoi(argv[++i]);
    else if (a == "--keys" && i + 1 < argc) keys = argv[++i];
    else if (a == "--show") show = true;
    else return Usage();
  }
  if (i >= argc) return Usage();

  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    std::perror("bytemeter: pseudo-terminal");
    return 2;
  }
  const char* slaveName = ptsname(master);
  winsize ws{};
  ws.ws_col = 80;
  ws.ws_row = 25;
  ioctl(master, TIOCSWINSZ, &ws);

  pid_t child = fork();
  if (child < 0) {
    std::perror("bytemeter: fork");
    return 2;
  }
  if (child == 0) {
    setsid();
    int slave = open(slaveName, O_RDWR);
    if (slave < 0) _exit(127);
    ioctl(slave, TIOCSCTTY, 0);
    ioctl(slave, TIOCSWINSZ, &ws);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    if (slave > 2) close(slave);
    setenv("TERM", term.c_str(), 1);
    execvp(argv[i], argv + i);
    _exit(127);
  }

  std::vector<Step> steps;
  int status = 0;
  bool reaped = false;
  Step first{"start", "", false};
  bool alive = ReadQuiet(master, settle, first.bytes);
  steps.push_back(first);

  size_t pos = 0;
  while (alive && pos < keys.size()) {
    size_t end = keys.find(' ', pos);
    if (end == std::string::npos) end = keys.size();
    std::string key = keys.substr(pos, end - pos);
    pos = end + 1;
    if (key.empty()) continue;
    if (key.rfind("sleep:", 0) == 0) {
      usleep(useconds_t(std::atoi(key.c_str() + 6)) * 1000);
      continue;
    }
    std::string bytes = KeyBytes(key);
    if (write(master, bytes.data(), bytes.size()) < 0) break;
    Step s{key, "", false};
    alive = ReadQuiet(master, settle, s.bytes);
    int st = 0;
    if (waitpid(child, &st, WNOHANG) == child) {
      status = st;
      reaped = true;
      s.ended = true;
      ReadQuiet(master, 50, s.bytes, 200);
      alive = false;
    }
    steps.push_back(s);
  }

  // The end: what comes after the last key until the program exits.
  Step last{"exit", "", true};
  int64_t deadline = Now() + 5000;
  bool exited = reaped;
  while (!exited && Now() < deadline) {
    std::string more;
    bool open = ReadQuiet(master, 100, more, 200);
    last.bytes += more;
    if (waitpid(child, &status, WNOHANG) == child) {
      exited = true;
      ReadQuiet(master, 50, last.bytes, 200);
      break;
    }
    if (!open) {
      waitpid(child, &status, 0);
      exited = true;
      break;
    }
  }
  if (!exited) {
    kill(child, SIGTERM);
    waitpid(child, &status, 0);
  }
  steps.push_back(last);

  int flagged = 0;
  bool leftScreen = false;
  for (size_t k = 0; k < steps.size(); ++k) {
    // Once the program has ended, what it printed last is plain lines.
    bool lineEndsAllowed = leftScreen || steps[k].ended;
    int bells = 0;
    int raw = RawControlBytes(steps[k].bytes, lineEndsAllowed, bells);
    leftScreen = leftScreen || lineEndsAllowed;
    flagged += raw;
    std::printf("%-8s %7zu bytes%s%s\n", steps[k].name.c_str(), steps[k].bytes.size(),
                bells ? (", " + std::to_string(bells) + " bell").c_str() : "",
                raw ? (" RAW CONTROL BYTES: " + std::to_string(raw)).c_str() : "");
    if (show) std::printf("         %s\n", Visible(steps[k].bytes).c_str());
  }
  if (WIFEXITED(status))
    std::printf("exit code %d\n", WEXITSTATUS(status));
  else if (WIFSIGNALED(status))
    std::printf("ended by signal %d%s\n", WTERMSIG(status), exited ? "" : " (killed after 5 s)");
  return flagged ? 1 : 0;
}
