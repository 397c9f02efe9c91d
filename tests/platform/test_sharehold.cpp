/*
 * Runs the lock holder tool as a real process and checks what callers see of it: the first output
 * line, the exit code and how long the file stays refused to others. One test starts it through
 * fork and exec, tries the file while it is held and again after the tool has ended. The other
 * goes through the shell with a table of arguments, good and bad.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/dosfile.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

// Runs sharehold with its input from /dev/null, as a script does that starts
// it in the background; its first output line.
struct BackgroundHolder {
  pid_t pid = -1;
  std::string answer;

  void Start(const std::string& file, const char* mode, const char* seconds) {
    int out[2];
    // Exec closes both pipe ends in the tool, but the copy dup2 puts on descriptor 1 stays open,
    // so the pipe ends with the tool.
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      dup2(out[1], 1);
      std::string tool = HolderTool();
      execl(tool.c_str(), "sharehold", file.c_str(), mode, seconds, (char*)nullptr);
      _exit(127);
    }
    // With this write end still open, the loop below would hang on a tool that exits without
    // printing a line.
    close(out[1]);
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') answer.push_back(c);
    close(out[0]);
  }

  // Gives the exit code, or -1 after a signal. Clearing pid keeps the destructor from killing a
  // process already reaped.
  int Wait() {
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ~BackgroundHolder() {
    if (pid > 0) kill(pid, SIGKILL);
    Wait();
  }
};

TEST(ShareHoldTool, HoldsForItsSecondsAlsoWithoutInput) {
  std::string dir = MakeTempDir();
  const std::string path = dir + "MAP.DAT";
  WriteText(path, "x");
  // Taken before the start, so the measured time covers the whole hold.
  auto begin = std::chrono::steady_clock::now();
  BackgroundHolder holder;
  holder.Start(path, "11", "1");
  ASSERT_EQ(holder.answer, "HELD");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  DosFile f;
  EXPECT_EQ(DosOpen(path, DosReadDenyNone, f), 5);  // still held half a second later
  EXPECT_EQ(holder.Wait(), 0);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_GE(seconds, 0.95);
  EXPECT_LT(seconds, 3.0);
  ASSERT_EQ(DosOpen(path, DosReadDenyNone, f), 0);
  DosClose(f);
  RemoveTempDir(dir);
}

TEST(ShareHoldTool, ResultsAndUsage) {
  std::string dir = MakeTempDir();
  struct Case {
    std::vector<std::string> args;
    std::string firstLine;
    int exitCode;
  } cases[] = {
      {{dir + "MISSING.DAT", "40"}, "ERR2", 1},
      {{dir + "NODIR/X.DAT", "create"}, "ERR3", 1},
      {{dir + "X.DAT", "33"}, "", 2},        // not a mode we know
      {{dir + "X.DAT"}, "", 2},
      {{dir + "X.DAT", "create", "soon"}, "", 2},
      {{dir + "X.DAT", "create", "-1"}, "", 2},
      {{dir + "X.DAT", "create", "nan"}, "", 2},
      {{dir + "X.DAT", "create", "0"}, "HELD", 0},
  };
  for (const Case& c : cases) {
    std::string cmd = HolderTool();
    for (const std::string& a : c.args) cmd += " '" + a + "'";
    SCOPED_TRACE(cmd);
    FILE* p = popen((cmd + " </dev/null 2>/dev/null").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[64] = {};
    // Usage errors print nothing to stdout, which leaves an empty first line.
    if (!fgets(line, sizeof line, p)) line[0] = 0;
    int status = pclose(p);
    std::string first = line;
    if (!first.empty() && first.back() == '\n') first.pop_back();
    EXPECT_EQ(first, c.firstLine);
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
  }
  RemoveTempDir(dir);
}

}  // namespace
