#pragma once
// "Another node" for tests: a child process that holds a file open with a
// DOS open-mode byte for a given time, as a node of the game would.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/dosfile.h"

// Holds `path` with `mode` for `holdMs` milliseconds from construction (the
// child then lets go by itself; by default two minutes, which stands for
// "until Release" and still frees the file when a test fails). The constructor returns once the child's
// open is done: openResult is its DOS result (0 when the file is held).
// Release lets go at once; the destructor does it too.
struct Holder {
  pid_t pid = -1;
  int openResult = -1;

  Holder(const std::string& path, DosOpenMode mode, int holdMs = 120000) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::fflush(nullptr);
    pid = fork();
    if (pid == 0) {
      close(fds[0]);
      DosFile f;
      const uint8_t rc = uint8_t(DosOpen(path, mode, f).code);
      (void)!write(fds[1], &rc, 1);
      usleep(useconds_t(holdMs) * 1000);
      _exit(0);
    }
    close(fds[1]);
    uint8_t rc = 255;
    if (read(fds[0], &rc, 1) == 1) openResult = rc;
    close(fds[0]);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool Held() const { return pid > 0 && openResult == 0; }
  void Release() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  // Waits until the child let go by itself.
  void Wait() {
    if (pid > 0) {
      waitpid(pid, nullptr, 0);
      pid = -1;
    }
  }
  ~Holder() { Release(); }
};
