#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>

#include "clearon/offline_reset.h"
#include "common/retry.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "players/player_records.h"
#include "tests/support/file_holder.h"
#include "tests/support/game_dir_test.h"
#include "tests/support/screen_text.h"

namespace programtest {
namespace {

// Offsets of the three marks that CLEARON clears; every other byte stays.
bool IsMarkByte(size_t offset) {
  const size_t o = offset % PlayerRecordSize;
  return o == 118 || o == 119 || o == 122 || o == 123;
}

Bytes RandomPlayers(size_t records, size_t extraBytes, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(records * PlayerRecordSize + extraBytes);
  for (auto& c : b) c = uint8_t(gen());
  return b;
}

class OfflineResetTest : public CurrentDirTest {
 protected:
  // Runs CLEARON on `players` and checks the result record by record.
  void ExpectCleared(const Bytes& players, const std::string& name = "TRADER.DAT") {
    WriteBytes(name, players.data(), players.size());
    EXPECT_EQ(ClearPlayersOffline(), 0);
    const Bytes after = ReadBytes(name);
    const size_t whole = players.size() / PlayerRecordSize * PlayerRecordSize;
    ASSERT_EQ(after.size(), whole);
    for (size_t i = 0; i < whole; ++i) {
      if (IsMarkByte(i)) {
        ASSERT_EQ(after[i], 0) << "byte " << i;
      } else {
        ASSERT_EQ(after[i], players[i]) << "byte " << i;
      }
    }
    EXPECT_EQ(Leftovers(), "");
  }
  // Names in the directory besides the game's files: scratch files left.
  std::string Leftovers() {
    std::string left;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      const std::string n = e.path().filename().string();
      if (n != "TRADER.DAT" && n != "trader.dat" && n != "TEMP.DAT" && n != "UPDATE.TMP" && n != "ERROR.LOG")
        left += n + " ";
    }
    return left;
  }
};

TEST_F(OfflineResetTest, FivePlayersOneMarkedOnNowBusyAndBattling) {
  Bytes players = RandomPlayers(5, 0, 1);
  for (size_t r = 0; r < 5; ++r) {
    PlayerRecord* p = reinterpret_cast<PlayerRecord*>(players.data() + r * PlayerRecordSize);
    p->onNow = r == 1;
    p->battling = r == 1;
    p->busy.set(r == 1 ? 1 : 0);
  }
  WriteText("UPDATE.TMP", "1234567");
  ExpectCleared(players);
  EXPECT_FALSE(PathExists("UPDATE.TMP"));
  const std::string first = ScreenLines()[0] + "|" + ScreenLines()[1] + "|" + ScreenLines()[2] + "|" +
                            ScreenLines()[3] + "|" + ScreenLines()[4];
  EXPECT_EQ(first,
            "|VALE2: Far Reach util to set all players to OFFLINE and not|busy.||"
            "Working........Done!  I've also deleted the UPDATE.TMP file.");
}

TEST_F(OfflineResetTest, EveryValueOfTheMarksIsCleared) {
  // busy 2, 256 and -1 have bits in either byte of the 16-bit field.
  const int16_t busy[] = {2, 256, -1, 0x7FFF};
  Bytes players = RandomPlayers(4, 0, 2);
  for (size_t r = 0; r < 4; ++r) {
    PlayerRecord* p = reinterpret_cast<PlayerRecord*>(players.data() + r * PlayerRecordSize);
    p->busy.set(busy[r]);
    p->onNow = uint8_t(200 + r);
    p->battling = uint8_t(2 + r);
  }
  ExpectCleared(players);
}

TEST_F(OfflineResetTest, FileSizesAndLeftovers) {
  struct Case {
    size_t records;
    size_t extra;  // a trailing partial record, not copied
    size_t oldTemp;  // bytes of a TEMP.DAT left from an earlier run: never ours to write
  };
  const Case cases[] = {{0, 0, 0}, {0, 100, 0}, {3, 100, 0}, {3, 1192, 5000}, {600, 0, 0}, {255, 0, 3}, {256, 7, 0}};
  for (const Case& c : cases) {
    StartHeadlessConsole();
    if (c.oldTemp) {
      Bytes old(c.oldTemp, 0xEE);
      WriteBytes("TEMP.DAT", old.data(), old.size());
    }
    ExpectCleared(RandomPlayers(c.records, c.extra, unsigned(c.records + c.extra)));
    if (c.oldTemp) {
      EXPECT_EQ(ReadBytes("TEMP.DAT"), Bytes(c.oldTemp, 0xEE));
      std::remove("TEMP.DAT");
    }
    if (c.records < 50) {
      EXPECT_TRUE(ScreenShows("Working..." + std::string(c.records, '.') + "Done!  I've also deleted the UPDATE.TMP file."))
          << c.records << "\n" << ScreenDump();
    }
  }
}

TEST_F(OfflineResetTest, PlayerFileInAnotherLetterCase) {
  ExpectCleared(RandomPlayers(2, 0, 3), "trader.dat");
  EXPECT_FALSE(PathExists("TRADER.DAT"));  // the game's file keeps its name
  WriteText("update.tmp", "x");
  ExpectCleared(RandomPlayers(2, 0, 4), "trader.dat");
  EXPECT_FALSE(PathExists("update.tmp"));
}

TEST_F(OfflineResetTest, NoPlayerFileTouchesNothing) {
  WriteText("UPDATE.TMP", "1234567");
  EXPECT_EQ(ClearPlayersOffline(), 0);
  EXPECT_TRUE(ScreenShows("No trader.dat file, aborting."));
  EXPECT_FALSE(ScreenShows("Working"));
  EXPECT_EQ(ReadText("UPDATE.TMP"), "1234567");
  EXPECT_FALSE(PathExists("TEMP.DAT"));
  EXPECT_FALSE(PathExists("TRADER.DAT"));
}

TEST_F(OfflineResetTest, UpdateFileThatStaysIsReportedAsStaying) {
  const Bytes players = RandomPlayers(2, 0, 5);
  {
    WriteText("UPDATE.TMP", "1234567");
    Holder node("UPDATE.TMP", DosReadDenyNone);
    ASSERT_TRUE(node.Held());
    ExpectCleared(players);
    EXPECT_TRUE(PathExists("UPDATE.TMP"));
    EXPECT_TRUE(ScreenShows("Working.....Done!  Players cleared, but UPDATE.TMP is still there."));
    EXPECT_FALSE(ScreenShows("I've also deleted"));
  }
  std::remove("UPDATE.TMP");
  StartHeadlessConsole();
  mkdir("UPDATE.TMP", 0755);  // a directory is no file to delete
  ExpectCleared(players);
  EXPECT_TRUE(ScreenShows("Done!  Players cleared, but UPDATE.TMP is still there."));
}

TEST_F(OfflineResetTest, WaitsForANodeThatHoldsThePlayerFile) {
  const Bytes players = RandomPlayers(3, 0, 6);
  WriteBytes("TRADER.DAT", players.data(), players.size());
  Holder node("TRADER.DAT", DosReadDenyNone, 1200);
  ASSERT_TRUE(node.Held());
  const auto start = std::chrono::steady_clock::now();
  ExpectCleared(players);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waited, 1.0);
  EXPECT_LT(waited, 5.0);
}

// A node that writes players while CLEARON runs: every write either lands
// before the copy, and is copied, or waits until the new file is in place.
// None may go to the old file after its record was copied and be lost.
TEST_F(OfflineResetTest, NodeWritesDuringTheRunAreKept) {
  constexpr size_t Records = 20000;
  constexpr int Writes = 60;
  const Bytes players = RandomPlayers(Records, 0, 7);
  WriteBytes("TRADER.DAT", players.data(), players.size());
  const pid_t node = fork();
  if (node == 0) {
    for (int k = 0; k < Writes; ++k) {
      DosFile f;
      if (AccessRetry([&] { return DosOpen("TRADER.DAT", DosWriteDenyNone, f); }) != 0) _exit(10);
      Int32 gold;
      gold.set(1000000 + k);
      uint32_t written = 0;
      // Player k * 300 + 1 gets gold 1000000 + k.
      if (DosSeek(f, int64_t(k) * 300 * PlayerRecordSize + 67) != 0 || DosWrite(f, &gold, 4, written) != 0 ||
          written != 4)
        _exit(11);
      DosClose(f);
      usleep(1000);
    }
    _exit(0);
  }
  usleep(5000);
  EXPECT_EQ(ClearPlayersOffline(), 0);
  int status = 0;
  waitpid(node, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const Bytes after = ReadBytes("TRADER.DAT");
  ASSERT_EQ(after.size(), players.size());
  for (int k = 0; k < Writes; ++k) {
    const PlayerRecord* p = reinterpret_cast<const PlayerRecord*>(after.data() + size_t(k) * 300 * PlayerRecordSize);
    EXPECT_EQ(p->gold.get(), 1000000 + k) << "write " << k;
  }
}

using OfflineResetDeathTest = OfflineResetTest;

// A node that keeps the player file past the access retry: the run stops
// with error 5 and leaves TRADER.DAT and UPDATE.TMP as they were.
TEST_F(OfflineResetDeathTest, NodeThatKeepsThePlayerFileStopsTheRunWithNothingChanged) {
  const Bytes players = RandomPlayers(3, 0, 8);
  WriteBytes("TRADER.DAT", players.data(), players.size());
  WriteText("UPDATE.TMP", "1234567");
  Holder node("TRADER.DAT", DosReadDenyWrite);
  ASSERT_TRUE(node.Held());
  EXPECT_EXIT(
      {
        SetProgramName("CLEARON");
        UseVirtualClock({2026, 1, 1, 12, 0, 0, 0});
        ClearPlayersOffline();
      },
      ::testing::ExitedWithCode(5),
      "^Runtime error 5\nCLEARON: TRADER.DAT is held by another program \\(DOS error 5, access denied\\)\n$");
  node.Release();
  EXPECT_EQ(ReadBytes("TRADER.DAT"), players);
  EXPECT_EQ(ReadText("UPDATE.TMP"), "1234567");
  EXPECT_EQ(Leftovers(), "");  // no scratch file left behind
}

}  // namespace
}  // namespace programtest
