// sharehold FILE MODE [SECONDS]
//
// Opens FILE with a DOS share mode (20, 11, 02, 40, 41 or 12, in hex), creates
// it (`create`, which empties it) or takes its update lock (`update`), prints
// HELD or ERR<n> and keeps the file open for SECONDS, or without them until
// its standard input closes. Tests
// use it as "another node"; sysops use it to see who can open what.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/dosfile.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: sharehold FILE MODE [SECONDS]\n"
                       "  MODE: 20 read/deny write, 11 write/deny all, 02 compat,\n"
                       "        40 read/deny none, 41 write/deny none, 12 read-write/deny all,\n"
                       "        create, update\n");
  return 2;
}

// Holds the file for SECONDS when they are given, else until standard input
// reaches its end (or fails). A holder that a script starts in the
// background reads /dev/null, which ends at once: with SECONDS it must still
// hold for that long.
void HoldUntilReleased(double seconds) {
  if (seconds >= 0) {
    struct timespec left {time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    return;
  }
  char buf[256];
  for (;;) {
    ssize_t n = read(0, buf, sizeof buf);
    if (n == 0 || (n < 0 && errno != EINTR)) return;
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
    if (!end || *end || !(seconds >= 0 && seconds <= 1e7)) return Usage();  // NaN too
  }
  DosFile f;
  DosUpdateLock lock;
  DosResult rc;
  if (mode == "update") {
    rc = DosTryUpdateLock(name, lock);
  } else if (mode == "create") {
    rc = DosCreate(name, f);
  } else {
    static const char* const modes[] = {"20", "11", "02", "40", "41", "12"};
    bool known = false;
    for (const char* m : modes) known = known || mode == m;
    if (!known) return Usage();
    rc = DosOpen(name, DosOpenMode(std::strtoul(mode.c_str(), nullptr, 16)), f);
  }
  if (rc != 0) {
    std::printf("ERR%d\n", rc.code);
    std::fflush(stdout);
    return 1;
  }
  std::printf("HELD\n");
  std::fflush(stdout);
  HoldUntilReleased(seconds);
  if (f.fd >= 0) DosClose(f);
  DosUpdateUnlock(lock);
  return 0;
}
