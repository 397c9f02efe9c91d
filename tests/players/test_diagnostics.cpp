#include "players/diagnostics.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/gamedir.h"
#include "display/console.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "players/player_records.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_holder.h"
#include "tests/support/game_dir_test.h"
#include "tests/support/screen_text.h"

namespace {

struct Player {
  std::string handle;
  bool battling = false, busy = false;
};

void WritePlayers(const std::string& path, const std::vector<Player>& players) {
  Bytes data;
  for (const Player& p : players) {
    PlayerRecord rec{};
    std::memset(&rec, 0x55, sizeof rec);  // bytes of the game, never looked at here
    rec.handle.set(p.handle);
    rec.battling = p.battling ? 1 : 0;
    rec.busy.set(p.busy ? 1 : 0);
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&rec);
    data.insert(data.end(), b, b + sizeof rec);
  }
  WriteBytes(path, data);
}

// UPDATE.TMP records of (x, y) bytes; the five bytes of the game are filled.
Bytes UpdateRecords(const std::vector<std::pair<uint8_t, uint8_t>>& positions) {
  Bytes data;
  for (auto [x, y] : positions) data.insert(data.end(), {x, y, 1, 2, 3, 4, 5});
  return data;
}

void DumpScreenAtExit() { std::fputs(ScreenText().c_str(), stderr); }

class DiagnosticsTest : public GameDirTest {
 protected:
  void Run(const std::string& keys) {
    ClearHeadlessKeys();
    AddHeadlessKeys(keys);
    ConsoleClearScreen();
    ConsoleWriteText("the main menu");
    ShowDiagnostics();
  }
};

TEST_F(DiagnosticsTest, NoUpdateFileReturnsAtOnce) {
  WritePlayers(GameDir + "TRADER.DAT", {{"Ann"}});
  Run("");  // a wait for a key would end the headless run
  EXPECT_EQ(ScreenText(), "");
}

TEST_F(DiagnosticsTest, ListsThePlayersOnNowWithTheirMarks) {
  WritePlayers(GameDir + "TRADER.DAT", {{"Ann"}, {"`#Bobby", true, true}, {"Cid", false, true}});
  WriteBytes(GameDir + "update.tmp", UpdateRecords({{12, 7}, {255, 128}, {79, 0}}));
  Run(" ");
  EXPECT_EQ(ScreenLines(1, 8), (std::vector<std::string>{
                                   "",
                                   "",
                                   "",
                                   "  Ann: X:12 Y:7",
                                   "  Bobby: X:-1 Y:-128 BATTLE BUSY",
                                   "  Cid: X:79 Y:0 BUSY",
                                   "  Diagnostics finished, everything looks good.",
                                   "",
                               }));
  EXPECT_EQ(AttrAt(3, 4), 0x0A);   // the handle light green
  EXPECT_EQ(AttrAt(3, 5), 0x0D);   // its own colour code
  EXPECT_EQ(AttrAt(8, 5), 0x02);   // ": X:" green
  EXPECT_EQ(AttrAt(12, 5), 0x0A);  // the number light green
  EXPECT_EQ(AttrAt(23, 5), 0x04);  // BATTLE red
  EXPECT_EQ(AttrAt(30, 5), 0x04);  // BUSY red
}

TEST_F(DiagnosticsTest, EmptyOrPartialUpdateFileListsWholeRecordsOnly) {
  WritePlayers(GameDir + "TRADER.DAT", {{"Ann"}, {"Bob"}});
  WriteBytes(GameDir + "UPDATE.TMP", {});
  Run(" ");
  EXPECT_EQ(RowText(4), "  Diagnostics finished, everything looks good.");

  // A record that a node is still writing at the end is not read.
  Bytes data = UpdateRecords({{1, 2}, {3, 4}});
  data.resize(10);
  WriteBytes(GameDir + "UPDATE.TMP", data);
  Run(" ");
  EXPECT_EQ(RowText(4), "  Ann: X:1 Y:2");
  EXPECT_EQ(RowText(5), "  Diagnostics finished, everything looks good.");
}

// Records beyond the players belong to nobody, even when an earlier scan of
// a longer player file named someone there.
TEST_F(DiagnosticsTest, RecordsBeyondThePlayersHaveNoHandleOrMarks) {
  WritePlayers(GameDir + "TRADER.DAT", {{"Ann"}, {"Bob", true, true}, {"Cid", true, true}});
  PlayerScan earlier;
  ScanPlayers(earlier);
  WritePlayers(GameDir + "TRADER.DAT", {{"Ann"}});
  WriteBytes(GameDir + "UPDATE.TMP", UpdateRecords({{1, 1}, {2, 2}, {3, 3}}));
  Run(" ");
  EXPECT_EQ(ScreenLines(4, 7), (std::vector<std::string>{"  Ann: X:1 Y:1", "  : X:2 Y:2", "  : X:3 Y:3",
                                                          "  Diagnostics finished, everything looks good."}));
}

// No limit of 200: record 250 is shown with player 250's handle.
TEST_F(DiagnosticsTest, EveryRecordIsListed) {
  std::vector<Player> players;
  std::vector<std::pair<uint8_t, uint8_t>> positions;
  for (int i = 1; i <= 250; ++i) {
    players.push_back({"P" + std::to_string(i), i == 250, false});
    positions.push_back({uint8_t(i % 80), uint8_t(i % 20)});
  }
  WritePlayers(GameDir + "TRADER.DAT", players);
  WriteBytes(GameDir + "UPDATE.TMP", UpdateRecords(positions));
  Run(" ");
  EXPECT_EQ(RowText(22), "  P249: X:9 Y:9");
  EXPECT_EQ(RowText(23), "  P250: X:10 Y:10 BATTLE");
  EXPECT_EQ(RowText(24), "  Diagnostics finished, everything looks good.");
}

// A node that holds UPDATE.TMP against reading past the access retry: the
// read message, and a stop that is not a success.
TEST_F(DiagnosticsTest, FileHeldPastTheRetryStopsWithTheReadMessage) {
  WritePlayers(GameDir + "TRADER.DAT", {{"Ann"}});
  WriteBytes(GameDir + "UPDATE.TMP", UpdateRecords({{1, 1}}));
  Holder node(GameDir + "UPDATE.TMP", DosWriteDenyAll);
  ASSERT_TRUE(node.Held());
  EXPECT_EXIT((SetExitHook(DumpScreenAtExit), UseVirtualClock({2026, 12, 22, 23, 59, 58, 0}), Run(" ")),
              testing::ExitedWithCode(1), "^\n\n\nAn error occurred reading UPDATE.TMP!\nHalting!!!$");
}

}  // namespace
