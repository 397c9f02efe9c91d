#include "players/player_records.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "common/gamedir.h"
#include "display/console.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "tests/support/file_holder.h"
#include "tests/support/game_dir_test.h"
#include "tests/support/screen_text.h"

namespace {

// The rows of the headless screen that hold text, one per line, so that a
// child that ends the program shows on standard error what the sysop saw.
void DumpScreenAtExit() { std::fputs((ScreenText() + "\n").c_str(), stderr); }

PlayerRecord RecordOf(const Bytes& file, int n) {
  PlayerRecord rec;
  std::memcpy(&rec, file.data() + size_t(n - 1) * PlayerRecordSize, PlayerRecordSize);
  return rec;
}

// A player file of random bytes; handles and flags are then set as asked.
Bytes RandomPlayerFile(int records, unsigned seed) { return RandomBytes(size_t(records) * PlayerRecordSize, seed); }

void SetRecord(Bytes& file, int n, const PlayerRecord& rec) {
  std::memcpy(file.data() + size_t(n - 1) * PlayerRecordSize, &rec, PlayerRecordSize);
}

class PlayerFileTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    trader_ = GameDir + "TRADER.DAT";
  }
  std::string trader_;
  PlayerRecord player{};
  PlayerScan scan{};
};

TEST_F(PlayerFileTest, NamedFieldsLieAtTheirFileOffsets) {
  // Item i, long variable j and byte variable k are numbered from 1 in the
  // game; their offsets are 134 + 2i, 330 + 4j and 729 + k.
  PlayerRecord rec{};
  rec.handle.set("Zed");
  rec.bbsName.set("Zed Q");
  rec.gold.set(0x01020304);
  rec.bank.set(-2);
  rec.sex.set(1);
  rec.onNow = 1;
  rec.battling = 1;
  rec.dead.set(1);
  rec.busy.set(0x0102);
  rec.deleted.set(1);
  rec.mapNumber.set(0x0A0B);
  rec.x.set(79);
  rec.y.set(19);
  rec.itemsHeld[0].set(0x1111);
  rec.itemsHeld[98].set(0x2222);
  rec.longVars[0].set(0x33333333);   // experience
  rec.longVars[9].set(0x44444444);   // day last played
  rec.longVars[98].set(0x55555555);
  rec.byteVars[0] = 0x66;
  rec.byteVars[98] = 0x77;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(&rec);
  struct Expect { int offset; Bytes bytes; };
  const Expect table[] = {
      {0, {3, 'Z', 'e', 'd'}},
      {26, {5, 'Z', 'e', 'd', ' ', 'Q'}},
      {67, {4, 3, 2, 1}},
      {71, {0xFE, 0xFF, 0xFF, 0xFF}},
      {116, {1, 0}},
      {118, {1, 1}},
      {120, {1, 0}},
      {122, {2, 1}},
      {124, {1, 0}},
      {128, {0x0B, 0x0A}},
      {132, {79, 0, 19, 0}},
      {134 + 2 * 1, {0x11, 0x11}},
      {134 + 2 * 99, {0x22, 0x22}},
      {330 + 4 * 1, {0x33, 0x33, 0x33, 0x33}},
      {370, {0x44, 0x44, 0x44, 0x44}},
      {330 + 4 * 99, {0x55, 0x55, 0x55, 0x55}},
      {729 + 1, {0x66}},
      {729 + 99, {0x77}},
  };
  for (const Expect& e : table) {
    EXPECT_EQ(Bytes(b + e.offset, b + e.offset + e.bytes.size()), e.bytes) << "offset " << e.offset;
  }
  EXPECT_EQ(729 + 99 + 1, 829);
}

TEST_F(PlayerFileTest, ReadThenWriteLeavesEveryByteOfTheFile) {
  const Bytes original = RandomPlayerFile(4, 7);
  WriteBytes(trader_, original);
  for (int16_t n = 1; n <= 4; ++n) {
    ReadPlayer(n, player);
    WritePlayer(n, player);
  }
  EXPECT_EQ(ReadBytes(trader_), original);

  // A change to one named field changes exactly its bytes in its record.
  ReadPlayer(3, player);
  player.gold.set(123456);
  WritePlayer(3, player);
  Bytes expected = original;
  const size_t at = 2 * PlayerRecordSize + 67;
  expected[at] = 0x40; expected[at + 1] = 0xE2; expected[at + 2] = 0x01; expected[at + 3] = 0x00;
  EXPECT_EQ(ReadBytes(trader_), expected);
}

TEST_F(PlayerFileTest, LengthBytesAboveTheMaximumAreClamped) {
  Bytes file = RandomPlayerFile(2, 11);
  PlayerRecord rec = RecordOf(file, 2);
  rec.handle.length = 255;
  rec.bbsName.length = 41;
  SetRecord(file, 2, rec);
  WriteBytes(trader_, file);

  ReadPlayer(2, player);
  EXPECT_EQ(player.handle.get().size(), 25u);
  EXPECT_EQ(player.handle.get(), std::string(reinterpret_cast<const char*>(rec.handle.chars), 25));
  EXPECT_EQ(player.bbsName.get().size(), 40u);
  ScanPlayers(scan);
  EXPECT_EQ(PlayerSummaryFor(scan, 2).handle.size(), 25u);
  // The damaged length byte itself goes back to the file as it was.
  WritePlayer(2, player);
  EXPECT_EQ(ReadBytes(trader_), file);
}

TEST_F(PlayerFileTest, ScanSummarisesEveryRecordBeyondTwoHundred) {
  const int records = 250;
  Bytes file = RandomPlayerFile(records, 3);
  for (int n = 1; n <= records; ++n) {
    PlayerRecord rec = RecordOf(file, n);
    rec.handle.set("P" + std::to_string(n));
    rec.busy.set(n % 3 == 0 ? 1 : (n % 3 == 1 ? 2 : 0));  // 2 is not "busy"
    rec.battling = n % 5 == 0 ? 1 : 0;
    SetRecord(file, n, rec);
  }
  WriteBytes(trader_, file);
  player.handle.set("Being edited");

  ScanPlayers(scan);
  EXPECT_EQ(scan.count, records);
  ASSERT_GE(scan.summary.size(), size_t(records));
  for (int16_t n : {1, 2, 3, 5, 200, 201, 249, 250}) {
    PlayerSummaryEntry e = PlayerSummaryFor(scan, n);
    EXPECT_EQ(e.handle, "P" + std::to_string(n));
    EXPECT_EQ(e.busy, n % 3 == 0) << n;
    EXPECT_EQ(e.battling, n % 5 == 0) << n;
  }
  EXPECT_EQ(PlayerSummaryFor(scan, 251).handle, "");
  EXPECT_EQ(PlayerSummaryFor(scan, 0).handle, "");
  EXPECT_EQ(player.handle.get(), "Being edited");  // the scan has its own buffer
  EXPECT_EQ(ReadBytes(trader_), file);                        // and writes nothing
}

TEST_F(PlayerFileTest, ScanCountsWholeRecordsOnly) {
  struct Case { const char* what; size_t bytes; int16_t count; };
  const Case cases[] = {
      {"empty file: no players, no message", 0, 0},
      {"less than one record", 700, 0},
      {"two records", 2 * PlayerRecordSize, 2},
      {"two records and a partial one", 2 * PlayerRecordSize + 500, 2},
  };
  for (const Case& c : cases) {
    Bytes file = RandomPlayerFile(3, 5);
    file.resize(c.bytes);
    WriteBytes(trader_, file);
    scan.count = 99;
    ScanPlayers(scan);
    EXPECT_EQ(scan.count, c.count) << c.what;
    EXPECT_EQ(ScreenText(), "") << c.what;
  }
}

TEST_F(PlayerFileTest, MissingFileScansAsNoPlayersAndKeepsTheSummary) {
  Bytes file = RandomPlayerFile(5, 9);
  for (int n = 1; n <= 5; ++n) {
    PlayerRecord rec = RecordOf(file, n);
    rec.handle.set("Old" + std::to_string(n));
    SetRecord(file, n, rec);
  }
  WriteBytes(trader_, file);
  ScanPlayers(scan);
  ASSERT_EQ(scan.count, 5);

  // A shorter file overwrites its records' entries; those past it keep what
  // the longer scan stored.
  file.resize(3 * PlayerRecordSize);
  PlayerRecord rec = RecordOf(file, 1);
  rec.handle.set("New1");
  SetRecord(file, 1, rec);
  WriteBytes(trader_, file);
  ScanPlayers(scan);
  EXPECT_EQ(scan.count, 3);
  EXPECT_EQ(PlayerSummaryFor(scan, 1).handle, "New1");
  EXPECT_EQ(PlayerSummaryFor(scan, 5).handle, "Old5");

  ASSERT_EQ(unlink(trader_.c_str()), 0);
  ScanPlayers(scan);
  EXPECT_EQ(scan.count, 0);
  EXPECT_EQ(ScreenText(), "");
  EXPECT_EQ(PlayerSummaryFor(scan, 1).handle, "New1");
}

// Every way the three operations stop, with what the sysop reads and the
// exit code (non-zero after every failure).
TEST_F(PlayerFileTest, FailuresStopWithTheirMessagesAndExitOne) {
  const std::string notFound = "TRADER\\.DAT not found!\nHalting!\n";
  const std::string readError = "An error occurred reading TRADER\\.DAT!\nHalting!!!\n";

  // No file at all.
  EXPECT_EXIT((SetExitHook(DumpScreenAtExit), ReadPlayer(1, player)), testing::ExitedWithCode(1), "^" + notFound + "$");
  EXPECT_EXIT((SetExitHook(DumpScreenAtExit), WritePlayer(1, player)), testing::ExitedWithCode(1), "^" + notFound + "$");
  EXPECT_NE(access(trader_.c_str(), F_OK), 0) << "WritePlayer must never create the file";

  // Records that are not whole in the file.
  Bytes partial = RandomPlayerFile(3, 1);
  partial.resize(2 * PlayerRecordSize + 100);
  WriteBytes(trader_, partial);
  for (int16_t n : {int16_t(3), int16_t(4), int16_t(0), int16_t(-1)}) {
    EXPECT_EXIT((SetExitHook(DumpScreenAtExit), ReadPlayer(n, player)), testing::ExitedWithCode(1), "^" + readError + "$")
        << "record " << n;
  }
  EXPECT_EQ(ReadBytes(trader_), partial);

  // A directory where the player file should be.
  ASSERT_EQ(unlink(trader_.c_str()), 0);
  ASSERT_EQ(mkdir(trader_.c_str(), 0755), 0);
  const ClockTime noon{2026, 12, 22, 12, 0, 0, 0};
  EXPECT_EXIT((SetExitHook(DumpScreenAtExit), UseVirtualClock(noon), ReadPlayer(1, player)), testing::ExitedWithCode(1),
              "^" + readError + "$");
  // A directory is no player file: the scan finds no players, as for a
  // missing file.
  scan.count = 7;
  ScanPlayers(scan);
  EXPECT_EQ(scan.count, 0);
  EXPECT_EQ(ScreenText(), "");
}

TEST_F(PlayerFileTest, WriteErrorNamesTheCodeAndTheAccount) {
  // Two records and part of a third; the file may not grow, as on a full disk.
  Bytes file = RandomPlayerFile(3, 2);
  file.resize(2 * PlayerRecordSize + 100);
  WriteBytes(trader_, file);
  auto writeOnFullDisk = [this] {
    SetExitHook(DumpScreenAtExit);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{2 * PlayerRecordSize + 100, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    WritePlayer(3, player);
  };
  EXPECT_EXIT(writeOnFullDisk(), testing::ExitedWithCode(1),
              "^An error \\(101\\) occurred writing TRADER\\.DAT!\nWas writing to account 3 Halting!!!\n$");
}

TEST_F(PlayerFileTest, WaitsForANodeThatHoldsTheFile) {
  // A node writing the file (deny all) for 3 seconds: each operation gets
  // through after about 3 seconds. The scan waits too, rather than taking the
  // held file for a missing one.
  const Bytes original = RandomPlayerFile(2, 4);
  WriteBytes(trader_, original);
  struct Case { const char* what; std::function<void()> op; };
  const Case cases[] = {
      {"read", [this] { ReadPlayer(2, player); }},
      {"write", [this] { WritePlayer(2, player); }},
      {"scan", [this] { ScanPlayers(scan); }},
  };
  for (const Case& c : cases) {
    Holder holder(trader_, DosWriteDenyAll, 3000);
    ASSERT_TRUE(holder.Held());
    scan.count = 0;
    const auto start = std::chrono::steady_clock::now();
    c.op();
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 2.4) << c.what;
    EXPECT_LT(waited, 5.0) << c.what;
  }
  EXPECT_EQ(0, std::memcmp(&player, original.data() + PlayerRecordSize, PlayerRecordSize));
  EXPECT_EQ(scan.count, 2);
  EXPECT_EQ(ReadBytes(trader_), original);
}

TEST_F(PlayerFileTest, HolderPastTenSecondsStopsWithTheOperationsMessage) {
  const Bytes original = RandomPlayerFile(2, 4);
  WriteBytes(trader_, original);
  Holder holder(trader_, DosWriteDenyAll, 120000);
  ASSERT_TRUE(holder.Held());
  const ClockTime noon{2026, 12, 22, 12, 0, 0, 0};
  struct Case { std::function<void()> op; const char* screen; };
  const Case cases[] = {
      {[this] { ReadPlayer(1, player); }, "^An error occurred reading TRADER\\.DAT!\nHalting!!!\n$"},
      {[this] { WritePlayer(2, player); },
       "^An error \\(5\\) occurred writing TRADER\\.DAT!\nWas writing to account 2 Halting!!!\n$"},
      {[this] { ScanPlayers(scan); }, "^An error occurred reading TRADER\\.DAT!\nHalting!!!\n$"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT((SetExitHook(DumpScreenAtExit), UseVirtualClock(noon), c.op()), testing::ExitedWithCode(1), c.screen)
        << c.screen;
  }
  holder.Release();
  EXPECT_EQ(ReadBytes(trader_), original);
}

}  // namespace
