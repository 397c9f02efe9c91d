// sharehold FILE MODE [SECONDS]
//
// Opens FILE with a DOS share mode (20, 11, 02, 40 or 41, in hex) or creates
// it (`create`, which empties it), prints HELD or ERR<n> and keeps the file
// open until its standard input closes, or SECONDS have passed. Tests use it
// as "another node"; sysops use it to see who can open what.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dosfile.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: sharehold FILE MODE [SECONDS]\n"
                       "  MODE: 20 read/deny write, 11 write/deny all, 02 compat,\n"
                       "        40 read/deny none, 41 write/deny none, create\n");
  return 2;
}

// Waits until standard input reaches its end (or fails), or the time is up.
void HoldUntilReleased(double seconds) {
  char buf[256];
  int waitedMs = 0;
  for (;;) {
    int timeout = -1;
    if (seconds >= 0) {
      timeout = int(seconds * 1000) - waitedMs;
      if (timeout <= 0) return;
    }
    struct pollfd p {0, POLLIN, 0};
    int slice = timeout < 0 || timeout > 100 ? 100 : timeout;
    int r = poll(&p, 1, slice);
    waitedMs += slice;
    if (r < 0) continue;
    if (r > 0) {
      ssize_t n = read(0, buf, sizeof buf);
      if (n <= 0) return;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return Usage();
  std::string name = argv[1];
  std::string mode = argv[2];
  double seconds = -1;
  if (argc == 4) {
    char* end = nullptr;
    seconds = std::strtod(argv[3], &end);
    if (!end || *end || seconds < 0) return Usage();
  }
  DosFile f;
  int rc;
  if (mode == "create") {
    rc = DosCreate(name, f);
  } else {
    static const char* const modes[] = {"20", "11", "02", "40", "41"};
    bool known = false;
    for (const char* m : modes) known = known || mode == m;
    if (!known) return Usage();
    rc = DosOpen(name, uint8_t(std::strtoul(mode.c_str(), nullptr, 16)), f);
  }
  if (rc != 0) {
    std::printf("ERR%d\n", rc);
    std::fflush(stdout);
    return 1;
  }
  std::printf("HELD\n");
  std::fflush(stdout);
  HoldUntilReleased(seconds);
  DosClose(f);
  return 0;
}
