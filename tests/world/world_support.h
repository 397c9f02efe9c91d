#pragma once
// Helpers of the world tests: a child process whose output and exit code
// are captured, and a rerun without root rights.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/console.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "tests/support/file_holder.h"
#include "tests/support/game_dir_test.h"

namespace worldtest {

struct ChildResult {
  int exitCode = -1;  // -1 when killed by a signal
  std::string out;
  std::string err;
};

// Runs body in a forked child with a stream console and the virtual clock
// (so three- and ten-second windows pass at once). The child ends through
// Halt(0) when body returns.
inline ChildResult RunChild(const std::function<void()>& body, bool virtualClock = true) {
  const std::string outName = std::filesystem::temp_directory_path() / ("worldchild." + std::to_string(getpid()) + ".out");
  const std::string errName = outName + ".err";
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int o = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(o, 1);
    dup2(e, 2);
    close(o);
    close(e);
    if (virtualClock) UseVirtualClock(ClockTime{2026, 12, 22, 12, 0, 0, 0});
    StartStreamConsole();
    SetExitHook(StopConsole);
    body();
    Halt(0);
  }
  ChildResult r;
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) r.exitCode = WEXITSTATUS(status);
  r.out = ReadText(outName);
  r.err = ReadText(errName);
  // Line ends may come as CR LF or LF depending on the console backend.
  std::erase(r.out, '\r');
  std::remove(outName.c_str());
  std::remove(errName.c_str());
  return r;
}

// Permission bits do not stop root. Run as root, a permission test runs
// itself again as the user nobody and passes when that run passes; it
// returns true then, and the caller's own body is skipped.
inline bool RerunUnprivileged() {
  if (geteuid() != 0) return false;
  if (std::system("setpriv --version >/dev/null 2>&1") != 0) {
    ADD_FAILURE() << "running as root without setpriv: cannot test permissions";
    return true;
  }
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string cmd = "cd /tmp && setpriv --reuid=65534 --regid=65534 --clear-groups '" + self +
                          "' --gtest_filter=" + info->test_suite_name() + "." + info->name() + " >/dev/null 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << "the run as nobody failed: " << cmd;
  return true;
}

}  // namespace worldtest
