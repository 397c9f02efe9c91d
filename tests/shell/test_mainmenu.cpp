#include <sys/wait.h>

#include "display/chooser.h"
#include "display/input.h"
#include "display/writer.h"
#include "shell/gamerecord.h"
#include "shell/mainmenu.h"
#include "shell/program.h"
#include "tests/support/editor_run.h"
#include "tests/support/game_dir_test.h"
#include "tests/support/screen_text.h"

using namespace std::string_literals;

namespace {

// A game directory with both files present, started without screens.
class MainMenuTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    UseTestClock();
  }
  void StartWith(bool nodeFile) {
    DefaultGameRecord(records.game);
    WriteBytes(Path("GAME.DAT"), BytesOf(&records.game, sizeof records.game));
    WriteBytes(Path("ITEMS.DAT"), Bytes(20196, 0));
    if (nodeFile) WriteBytes(Path("NODE1.DAT"), Bytes{'x', '\r', '\n'});
    StartConfigProgram(dir, records);
  }
  ConfigRecords records{};
};

TEST_F(MainMenuTest, StartUpSetsTheProgramWideValuesAndShowsItsFirstLine) {
  // Left over as another run would leave them: start-up sets each afresh.
  InsertMode = false;
  AnsiState.bold = AnsiState.inSequence = true;
  StartWith(false);
  EXPECT_TRUE(InsertMode);
  EXPECT_FALSE(AnsiState.bold);
  EXPECT_FALSE(AnsiState.inSequence);
  EXPECT_FALSE(NodeFileFound);
  EXPECT_EQ(RowText(1), "  \u25AC Initializing Varibles");
  EXPECT_EQ(CharAt(3, 1), 22);
  EXPECT_EQ(AttrAt(3, 1), 0x0B);  // the bar in light cyan
  EXPECT_EQ(AttrAt(5, 1), 0x02);  // the words in green
}

TEST_F(MainMenuTest, DrawsTheEightEntriesInTheirColours) {
  for (bool nodeFile : {false, true}) {
    SCOPED_TRACE(nodeFile ? "with NODE1.DAT" : "without NODE1.DAT");
    StartWith(nodeFile);
    AddHeadlessKeys("q");
    RunMainMenu(records);

    EXPECT_EQ(RowText(3), std::string(20, ' ') + "VALE II: CONFIGURE 100");
    for (int col = 1; col <= 17; ++col) EXPECT_EQ(AttrAt(col, 3) & 0x70, 0x00) << col;
    for (int col = 18; col <= 20; ++col) EXPECT_EQ(AttrAt(col, 3) & 0x70, 0x10) << col;
    for (int col = 21; col <= 44; ++col) EXPECT_EQ(AttrAt(col, 3), 0x1F) << col;
    EXPECT_EQ(AttrAt(45, 3) & 0x70, 0x00);
    EXPECT_EQ(RowText(4), "");

    const char* entries[] = {
        "  (G)ame Options",
        nodeFile ? "  (S)etup Nodes With BBS" : "  (S)etup Nodes With BBS <= DO THIS FIRST!",
        "  (W)orld Editor",
        "  (U)se Player Editor",
        "  (D)iagnostics on people playing now",
        "  (I)tem Editor",
        "  (R)eset Game",
        "  (Q)uit & Save",
    };
    for (int i = 0; i < 8; ++i) {
      const int row = 5 + i;
      EXPECT_EQ(RowText(row), entries[i]) << "row " << row;
      EXPECT_EQ(CharAt(1, row), ' ') << "bar left on row " << row;
      EXPECT_EQ(AttrAt(3, row), 0x02) << row;                     // "(" green
      EXPECT_EQ(AttrAt(4, row), row == 12 ? 0x04 : 0x0F) << row;  // the key
      EXPECT_EQ(AttrAt(5, row), 0x02) << row;                     // ")" green
    }
    if (!nodeFile) {
      EXPECT_EQ(AttrAt(29, 6), 0x04);  // "DO THIS FIRST!" in red
    }
    EXPECT_EQ(RowText(13), "");
    EXPECT_EQ(Console.cursorShape, CursorShape::Hidden);
    std::filesystem::remove(Path("NODE1.DAT"));
  }
}

// The entry the bar stands on (rows 5 to 12), 0 for none.
int BarPosition(const ScreenShot& s) {
  for (int row = 5; row <= 12; ++row)
    if (s.CharAt(1, row) == 251) return row - 4;
  return 0;
}

// Where the bar stands after each key: every entry places it on itself when
// its action returns; the arrows wrap.
TEST_F(MainMenuTest, BarPositionAfterEachKey) {
  struct {
    const char* name;
    std::string keys;
    int pos;
  } cases[] = {
      {"G", "G\x1b\x1b", 1},
      {"game options moved its bar", "G" + key::Down + key::Down + "\x1b\x1b", 1},
      {"S, node 0 created from node 1", "S Q\x1b", 2},
      {"W: Q leaves the world map editor", "WQ\x1b", 3},
      {"U: no players, a key after the message", "ux\x1b", 4},
      {"D", "D\x1b", 5},
      {"I", "iq\x1b", 6},
      {"R answered no", "R\x1b\x1b", 7},
      {"key outside the menu", "xZ7\x1b", 1},
      {"Up wraps to Quit", key::Up + "\x1b", 8},
      {"Down wraps back", key::Up + key::Down + "\x1b", 1},
      {"Enter on the bar", key::Down + key::Down + "\rq\x1b", 3},
      {"Space on the bar", key::Up + key::Up + " " + "\x1b\x1b", 7},
      {"Delete on the bar", key::Down + key::Down + key::Down + key::Delete + "x\x1b", 4},
      {"Enter on Quit quits", key::Up + key::Down + key::Up + "\r", 8},
  };
  StartWith(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const EditorRun run = RunEditorOnKeys([this] { RunMainMenu(records); }, c.keys);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(BarPosition(run.waits.back()), c.pos);  // at the last key
  }
}

// At the "[MORE]" that ends the diagnostics and the reset, a key without a
// character is taken whole: its scan code is no menu key (PgDn is "Q",
// Delete "S"), so the main menu is still there and the bar on the entry.
TEST_F(MainMenuTest, AKeyWithoutACharacterAtMoreIsNoMenuKey) {
  StartWith(true);
  const struct {
    const char* name;
    std::string keys;
    int pos;
  } cases[] = {
      {"PgDn after the diagnostics", "D" + key::PgDn + "\x1b", 5},
      {"Delete after the diagnostics", "D" + key::Delete + "\x1b", 5},
      {"PgDn after the reset", "RY" + key::PgDn + "\x1b", 7},
      {"Delete after the reset", "RY" + key::Delete + "\x1b", 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(Path("UPDATE.TMP"), Bytes{});  // players on now: none
    const EditorRun run = RunEditorOnKeys([this] { RunMainMenu(records); }, c.keys);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(BarPosition(run.waits.back()), c.pos);
  }
}

TEST_F(MainMenuTest, QuitSavesAndLeavesTheClosingLines) {
  StartWith(true);
  records.game.pollMilliseconds.set(250);
  EXPECT_EQ(ReadBytes(Path("GAME.DAT"))[223], 100);
  AddHeadlessKeys("\x1b");
  RunMainMenu(records);
  ShowQuitAndSave(records.game);

  EXPECT_EQ(ReadBytes(Path("GAME.DAT"))[223], 250);
  EXPECT_EQ(RowText(23), "  Saving changes.  Thanks for using this product.");
  EXPECT_EQ(AttrAt(3, 23), 0x0A);
  EXPECT_EQ(Console.cursorY, 25);
  EXPECT_EQ(Console.attr & 0x0F, 0x0F);
  EXPECT_EQ(Console.cursorShape, CursorShape::Underline);
}

TEST_F(MainMenuTest, AHangUpLeavesEachFormByItsSavingWayOut) {
  // In the options editor's field, at its menu, and at the main menu: both
  // menus are left and the quit saves what was confirmed; a value still
  // being typed is not.
  for (const std::string& keys :
       {"GB250"s + key::HangUp, "GB250\r"s + key::HangUp, "\x1b"s, key::HangUp}) {
    SCOPED_TRACE(keys);
    StartWith(true);
    EditorRun run = RunEditorOnKeys(
        [this] {
          RunMainMenu(records);
          ShowQuitAndSave(records.game);
        },
        keys);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(RowText(23), "  Saving changes.  Thanks for using this product.");
    EXPECT_EQ(ReadBytes(Path("GAME.DAT"))[223], keys.substr(0, 6) == "GB250\r" ? 250 : 100);
  }
}

TEST_F(MainMenuTest, MainMenuEndsTheProgramWithExitCodeZero) {
  StartWith(true);
  AddHeadlessKeys("Q");
  EXPECT_EXIT(MainMenu(records), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadBytes(Path("GAME.DAT")).size(), 2222u);
}

}  // namespace
