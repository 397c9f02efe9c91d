/*
 * Runs the options editor on a GameRecord with scripted keys, then checks the drawn menu and the
 * fields of the record. SetUp puts the same defaults into the record and into GAME.DAT, so a test
 * can tell a change in memory from a write to disk. Run returns once the script has left the menu,
 * and the screen then still shows the last drawing; the hang-up test uses RunEditorOnKeys instead,
 * to see the screen at a key wait.
 */
#include <cstring>

#include "display/chooser.h"
#include "shell/gameoptions.h"
#include "shell/gamerecord.h"
#include "tests/support/editor_run.h"
#include "tests/support/game_dir_test.h"
#include "tests/support/key_script.h"
#include "tests/support/screen_text.h"

using namespace std::string_literals;

namespace {

class GameOptionsTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    UseTestClock();
    DefaultGameRecord(game);
    WriteBytes(Path("GAME.DAT"), BytesOf(&game, sizeof game));
  }
  // Keys left from an earlier run are dropped first. The script has to leave the menu itself, with
  // Q or Escape.
  void Run(const std::string& keys) {
    ClearHeadlessKeys();
    AddHeadlessKeys(keys);
    EditGameOptions(game);
  }
  GameRecord game{};
};

TEST_F(GameOptionsTest, DrawsTheFourSettingsAtTheirColumns) {
  Run("Q");
  EXPECT_EQ(RowText(3), "  VALE II OPTION EDITOR");
  // The mask 0x70 keeps the background bits: column 2 is black, and the blue title bar begins with
  // the text at column 3.
  EXPECT_EQ(AttrAt(2, 3) & 0x70, 0x00);
  EXPECT_EQ(AttrAt(3, 3), 0x1F);
  EXPECT_EQ(RowText(4), "");
  EXPECT_EQ(RowText(5), "  (A) Path to favorite text editor: C:\\WINDOWS\\COMMAND\\EDIT.COM");
  EXPECT_EQ(RowText(6), "  (B) Milliseconds between each poll: 100");
  EXPECT_EQ(RowText(7), "  (D) Days of inactivity until deletion: 15");
  EXPECT_EQ(RowText(8), "  (E) Buffer extra keystrokes? (can make movement faster): Yes");
  EXPECT_EQ(RowText(9), "  (Q) Quit");
  // Each value starts at the column of its input field.
  EXPECT_EQ(CharAt(37, 5), 'C');
  EXPECT_EQ(CharAt(39, 6), '1');
  EXPECT_EQ(CharAt(42, 7), '1');
  for (int row = 5; row <= 9; ++row) {
    EXPECT_EQ(AttrAt(3, row), 0x02) << row;  // "(" green
    EXPECT_EQ(AttrAt(4, row), 0x0A) << row;  // the key light green
  }
  EXPECT_EQ(AttrAt(37, 5), 0x0A);
  EXPECT_EQ(AttrAt(60, 8), 0x0F);  // "Yes" white

  game.bufferKeys = 0;
  Run("Q");
  EXPECT_EQ(RowText(8), "  (E) Buffer extra keystrokes? (can make movement faster): No");
  EXPECT_EQ(AttrAt(60, 8), 0x04);  // "No" red
}

TEST_F(GameOptionsTest, KeyScriptsChangeTheRecordInMemoryOnly) {
  // The fields after keys are the values expected afterwards. In the Escape case the first Escape
  // discards the typed 25 and the second leaves the menu. Typing at once replaces the whole path,
  // while End first keeps it and appends. The bar starts on A, and two steps down pass B and reach
  // D.
  struct {
    const char* name;
    std::string keys;
    const char* path;
    int poll, days, buffer;
  } cases[] = {
      {"B 250", "B250\r\x1b", "C:\\WINDOWS\\COMMAND\\EDIT.COM", 250, 15, 1},
      {"lower-case b", "b250\rq", "C:\\WINDOWS\\COMMAND\\EDIT.COM", 250, 15, 1},
      {"Escape inside the field", "B25\x1b\x1b", "C:\\WINDOWS\\COMMAND\\EDIT.COM", 100, 15, 1},
      {"D 30", "D30\r\x1b", "C:\\WINDOWS\\COMMAND\\EDIT.COM", 100, 30, 1},
      {"D not a number", "Dx\rQ", "C:\\WINDOWS\\COMMAND\\EDIT.COM", 100, 0, 1},
      {"E once", "EQ", "C:\\WINDOWS\\COMMAND\\EDIT.COM", 100, 15, 0},
      {"E twice", "EE\x1b", "C:\\WINDOWS\\COMMAND\\EDIT.COM", 100, 15, 1},
      {"A new path", "A/usr/bin/vi\r\x1b", "/usr/bin/vi", 100, 15, 1},
      {"A edited at the end", "A" + key::End + "x\rQ", "C:\\WINDOWS\\COMMAND\\EDIT.COMx", 100, 15, 1},
      {"Enter on the bar is A", "\rnano\r\x1b", "nano", 100, 15, 1},
      {"Down twice, Enter is D", key::Down + key::Down + "\r7\r\x1b", "C:\\WINDOWS\\COMMAND\\EDIT.COM", 100, 7, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DefaultGameRecord(game);
    Run(c.keys);
    EXPECT_EQ(game.editorPath.get(), c.path);
    EXPECT_EQ(game.pollMilliseconds.get(), c.poll);
    EXPECT_EQ(game.inactiveDays.get(), c.days);
    EXPECT_EQ(game.bufferKeys, c.buffer);
    // The record is reset only to rebuild the bytes SetUp wrote; the file must still equal them.
    DefaultGameRecord(game);
    EXPECT_EQ(ReadBytes(Path("GAME.DAT")), BytesOf(&game, sizeof game));  // not written
  }
}

TEST_F(GameOptionsTest, RedrawShowsTheNewValue) {
  Run("B250\r\x1b");
  EXPECT_EQ(RowText(6), "  (B) Milliseconds between each poll: 250");
}

TEST_F(GameOptionsTest, LongStoredPathIsKeptWholeWhenEdited) {
  // The path is longer than its 40-wide box: Enter, Escape and an edit of
  // its tail keep all of it.
  const std::string sixty = std::string(50, 'p') + "/vale/game";
  const std::pair<std::string, std::string> cases[] = {
      {"A\r\x1b", sixty},
      {"A\x1b\x1b", sixty},
      {"A" + key::End + key::Backspace + "s\r\x1b", sixty.substr(0, 59) + "s"},
      {"A" + key::Home + key::Delete + "q\r\x1b", "q" + sixty.substr(1)},
  };
  for (const auto& [keys, expected] : cases) {
    SCOPED_TRACE(keys);
    game.editorPath.set(sixty);
    Run(keys);
    EXPECT_EQ(game.editorPath.get(), expected);
    // The menu shows it as its box would, never past the row.
    EXPECT_EQ(RowText(5), "  (A) Path to favorite text editor: " + expected.substr(0, 40));
    EXPECT_EQ(RowText(6).substr(0, 5), "  (B)");
  }
}

TEST_F(GameOptionsTest, FieldHoldsUpToTheStoredSixtyCharacters) {
  Run("A" + std::string(65, 'z') + "\r\x1b");
  EXPECT_EQ(game.editorPath.get(), std::string(60, 'z'));
}

TEST_F(GameOptionsTest, EditsTheRecordItIsGivenAndLeavesOnAHangUp) {
  GameRecord local;
  std::memset(&local, 0x5A, sizeof local);  // reserved bytes that must stay
  local.editorPath.set("vi");
  local.bufferKeys = 0;
  // Copied before the edit. With only the days set to 42 it must match byte for byte, which also
  // proves that the unconfirmed 7 never reached pollMilliseconds.
  GameRecord before = local;
  // 42 is confirmed; 7 is still being typed in the next field.
  EditorRun run = RunEditorOnKeys([&] { EditGameOptions(local); }, "D42\rB7"s + key::HangUp);
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(local.inactiveDays.get(), 42);
  before.inactiveDays.set(42);
  EXPECT_EQ(BytesOf(&local, sizeof local), BytesOf(&before, sizeof before));
  EXPECT_EQ(game.inactiveDays.get(), 15);
  // The screen at the wait before the first key, drawn from that record.
  EXPECT_EQ(run.waits[0].RowText(5), "\u221A (A) Path to favorite text editor: vi");
  EXPECT_EQ(run.waits[0].RowText(8), "  (E) Buffer extra keystrokes? (can make movement faster): No");
}

}  // namespace
