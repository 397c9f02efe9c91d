// Saves under failure: each save runs in a child process under strace, which
// kills it, or fails the call with ENOSPC or EIO, at the N-th call of a
// system call, for every N until the save gets through. After each run the
// file must hold either the old content (or still be missing, when it was)
// or the new one, never anything in between, and a save that reported
// failure must have left the old one.
#include <sys/wait.h>

#include <cstdio>
#include <optional>

#include "players/itemeditor.h"
#include "players/items.h"
#include "shell/gamerecord.h"
#include "tests/support/game_dir_test.h"
#include "tests/support/screen_text.h"
#include "world/mapscreen.h"
#include "world/screenfiles.h"

namespace {

// The saves themselves, run only as children of the tests below, in a game
// directory that is the current directory.
TEST(DISABLED_SaveChild, GameRecord) {
  StartHeadlessConsole();
  GameDir = "";
  GameRecord game;
  LoadGameRecord(game);
  game.pollMilliseconds.set(250);
  SaveGameRecord(game);
}

TEST(DISABLED_SaveChild, ItemTable) {
  StartHeadlessConsole();
  GameDir = "";
  ItemTableRecord table;
  LoadItemTable(table);
  table.items[98].goldValue.set(12345);
  SaveItemTable(table);
}

void FillItemsToList(ItemTableRecord& table) {
  std::memset(&table, 0, sizeof table);
  for (int i = 0; i < 12; ++i) {
    table.items[i * 8].name.set("Item number " + std::to_string(i * 8 + 1));
    table.items[i * 8].goldValue.set(i * 1000);
  }
}

// The item list; a failure it reported on the screen is exit code 3.
TEST(DISABLED_SaveChild, ItemList) {
  StartHeadlessConsole();
  GameDir = "";
  ItemTableRecord table;
  FillItemsToList(table);
  SetKeyWaitHook([](void*) { AddHeadlessKeys("x"); }, nullptr);  // the pause after the list
  WriteItemList(table);
  for (int row = 1; row <= ScreenRows; ++row)
    if (RowText(row).find("ITEMS.TXT could not be written") != std::string::npos) std::exit(3);
}

TEST(DISABLED_SaveChild, Extract) {
  StartHeadlessConsole();
  GameDir = "";
  MapScreen screen;
  FillBlankScreen(screen, 7);
  int32_t n = 0;
  if (AppendScreenToFile("CRAP.DAT", screen, n) != 0) std::exit(3);  // reported on screen
}

TEST(DISABLED_SaveChild, FirstScreen) {
  StartHeadlessConsole();
  GameDir = "";
  CreateMapScreen(7);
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

using Content = std::optional<Bytes>;  // nullopt: no such file

class SaveCrashTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    UseTestClock();
  }
  Content Now(const std::string& file) const {
    if (!PathExists(Path(file))) return std::nullopt;
    return ReadBytes(Path(file));
  }
  void Put(const std::string& file, const Content& content) {
    std::filesystem::remove(Path(file));
    if (content) WriteBytes(Path(file), *content);
  }
  // Runs the save of `test` with the injection for every N until a run is
  // left alone; returns how many runs left the old file.
  int Sweep(const std::string& test, const std::string& file, const Content& oldContent, const Bytes& newBytes,
            const std::string& call, const std::string& action) {
    int keptOld = 0;
    for (int n = 1; n <= 400; ++n) {
      SCOPED_TRACE(test + ": " + call + ":" + action + " at call " + std::to_string(n));
      Put(file, oldContent);
      Outcome o = RunChild(dir, test, call + ":" + action + ":when=" + std::to_string(n));
      const Content now = Now(file);
      const bool isOld = now == oldContent, isNew = now == newBytes;
      EXPECT_TRUE(isOld || isNew) << (now ? "file of " + std::to_string(now->size()) + " bytes" : "no file")
                                  << " is neither old nor new";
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

  // A kill, a full disk and an I/O error at every write, flush, rename,
  // truncation and delete.
  void SweepAll(const std::string& test, const std::string& file, const Content& oldContent, const Bytes& newBytes) {
    const char* calls[] = {"write", "fsync,fdatasync", "rename,renameat,renameat2", "ftruncate", "unlink,unlinkat"};
    for (const char* call : calls) {
      for (const char* action : {"signal=KILL", "error=ENOSPC", "error=EIO"}) {
        const int keptOld = Sweep(test, file, oldContent, newBytes, call, action);
        if (std::string(call) == "write") {
          EXPECT_GT(keptOld, 0) << action << ": no write was ever hit";
        }
      }
    }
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

// The item list replaces an old list whole, or leaves it and says so.
TEST_F(SaveCrashTest, ItemListIsTheOldOrTheNewList) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  std::string list;
  for (int i = 0; i < 12; ++i)
    list += "  #" + std::to_string(i * 8 + 1) + " Item number " + std::to_string(i * 8 + 1) +
            "  (cost: " + (i == 0 ? "0" : std::to_string(i) + ",000") + ")\r\n";
  const Bytes oldList(388, 'o');
  SweepAll("ItemList", "ITEMS.TXT", oldList, Bytes(list.begin(), list.end()));
}

// A new file of screens and the first MAP.DAT appear only whole; an append
// to an existing file of screens keeps its old size when it fails.
TEST_F(SaveCrashTest, ScreenFilesAppearWholeAndAppendsKeepTheOldSize) {
  if (!StraceWorks()) GTEST_SKIP() << "strace cannot trace here";
  MapScreen blank;
  FillBlankScreen(blank, 7);
  const Bytes screen = BytesOf(&blank, MapScreenSize);
  SweepAll("Extract", "CRAP.DAT", std::nullopt, screen);
  SweepAll("FirstScreen", "MAP.DAT", std::nullopt, screen);
  Bytes two = RandomBytes(2 * MapScreenSize, 11), three = two;
  three.insert(three.end(), screen.begin(), screen.end());
  SweepAll("Extract", "CRAP.DAT", two, three);
}

}  // namespace
