// Whole-file saves of GAME.DAT and ITEMS.DAT under failure: the save runs in
// a child process under strace, which kills it (or fails the call) at the
// N-th call of a system call, for every N until the save gets through. After
// each run the file must hold either the old record or the new one, never
// anything in between, and a save that reported failure must have left the
// old one.
#include <sys/wait.h>

#include <cstdio>

#include "players/items.h"
#include "shell/gamerecord.h"
#include "tests/support/game_dir_test.h"
#include "tests/support/screen_text.h"

namespace {

// The saves themselves, run only as children of the test below, in a game
// directory that is the current directory.
TEST(DISABLED_SaveChild, GameRecord) {
  StartHeadlessConsole();
  GameDir = "";
  LoadGameRecord();
  Game.pollMilliseconds.set(250);
  SaveGameRecord();
}

TEST(DISABLED_SaveChild, ItemTable) {
  StartHeadlessConsole();
  GameDir = "";
  LoadItemTable();
  ItemTable.items[98].goldValue.set(12345);
  SaveItemTable();
}

bool StraceWorks() { return std::system("strace -f -o /dev/null true >/dev/null 2>&1") == 0; }

struct Outcome {
  bool injected;    // the N-th call was reached and the fault happened
  bool ranThrough;  // the child exited normally
  int exitCode;
};

Outcome RunChild(const std::string& dir, const std::string& test, const std::string& inject) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  const std::string log = dir.substr(0, dir.size() - 1) + ".strace";
  // LeakSanitizer cannot run under ptrace; a sanitizer build would report
  // its failure as the child's exit code.
  const std::string cmd = "cd '" + dir + "' && ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f -o '" + log + "' -e inject=" + inject + " '" + self +
                          "' --gtest_also_run_disabled_tests --gtest_filter=DISABLED_SaveChild." + test +
                          " >/dev/null 2>&1";
  int status = std::system(cmd.c_str());
  // strace exits as the child did, or with 128 + the signal that killed it.
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ifstream in(log);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(log);
  const bool injected = text.find("(INJECTED)") != std::string::npos || text.find("killed by SIGKILL") != std::string::npos;
  return {injected, code < 128, code};
}

class SaveCrashTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    UseTestClock();
  }
  // Runs the save of `test` with the injection for every N until a run is
  // left alone; returns how many runs left the old file.
  int Sweep(const std::string& test, const std::string& file, const Bytes& oldBytes, const Bytes& newBytes,
            const std::string& call, const std::string& action) {
    int keptOld = 0;
    for (int n = 1; n <= 400; ++n) {
      SCOPED_TRACE(call + ":" + action + " at call " + std::to_string(n));
      WriteBytes(Path(file), oldBytes);
      Outcome o = RunChild(dir, test, call + ":" + action + ":when=" + std::to_string(n));
      const Bytes now = ReadBytes(Path(file));
      const bool isOld = now == oldBytes, isNew = now == newBytes;
      EXPECT_TRUE(isOld || isNew) << "file of " << now.size() << " bytes is neither old nor new";
      if (o.ranThrough && o.exitCode != 0) {
        EXPECT_TRUE(isOld) << "failure reported, file changed";
      }
      if (o.ranThrough && o.exitCode == 0) {
        EXPECT_TRUE(isNew) << "success reported, file not saved";
      }
      if (isOld) ++keptOld;
      // A failed save cleans up after itself; a killed one may leave its
      // unfinished copy beside the file, which is removed for the next run.
      for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename();
        if (name == file) continue;
        if (o.ranThrough) ADD_FAILURE() << "left behind: " << name;
        std::filesystem::remove(e.path());
      }
      if (!o.injected) return keptOld;  // the save never made an N-th such call
    }
    ADD_FAILURE() << "the save never got through";
    return keptOld;
  }

  void SweepAll(const std::string& test, const std::string& file, const Bytes& oldBytes, const Bytes& newBytes) {
    // Killed at each write, flush and rename; a full disk and an I/O error.
    EXPECT_GT(Sweep(test, file, oldBytes, newBytes, "write", "signal=KILL"), 0);
    Sweep(test, file, oldBytes, newBytes, "fsync", "signal=KILL");
    Sweep(test, file, oldBytes, newBytes, "fdatasync", "signal=KILL");
    Sweep(test, file, oldBytes, newBytes, "rename,renameat,renameat2", "signal=KILL");
    EXPECT_GT(Sweep(test, file, oldBytes, newBytes, "write", "error=ENOSPC"), 0);
    Sweep(test, file, oldBytes, newBytes, "fsync,fdatasync", "error=EIO");
  }
};

TEST_F(SaveCrashTest, GameRecordSaveNeverLeavesAHalfFile) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  Bytes oldBytes = RandomBytes(2222, 9);
  Bytes newBytes = oldBytes;
  newBytes[223] = 250, newBytes[224] = newBytes[225] = newBytes[226] = 0;
  SweepAll("GameRecord", "GAME.DAT", oldBytes, newBytes);
}

TEST_F(SaveCrashTest, ItemTableSaveNeverLeavesAHalfFile) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  Bytes oldBytes = RandomBytes(20196, 10);
  Bytes newBytes = oldBytes;
  const size_t at = 98 * 204 + 77;
  newBytes[at] = 12345 & 0xFF, newBytes[at + 1] = 12345 >> 8, newBytes[at + 2] = newBytes[at + 3] = 0;
  SweepAll("ItemTable", "ITEMS.DAT", oldBytes, newBytes);
}

}  // namespace
