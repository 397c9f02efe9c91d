/*
 * Exercises the menu chooser, the [MORE] pause and the cursor and screen helpers on the headless
 * console. Keys are queued before a call, then the returned key, the bar position and the screen
 * cells are compared. The bar position counts from 1 and is passed by reference, so it carries
 * over to the next call. RunEditorOnKeys records the screen at each key wait, because the bar and
 * the prompt are erased again before the call returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "display/chooser.h"
#include "display/console.h"
#include "display/popup.h"
#include "display/writer.h"
#include "tests/support/editor_run.h"
#include "tests/support/key_script.h"
#include "tests/support/screen_text.h"

namespace {

const std::string MainMenuKeys = "GSWUDIRQ";
using key::Down;
using key::Home;
using key::Up;

class ChooserTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshHeadlessConsole(); }
};

struct ChooseCase {
  const char* name;
  int startPos;      // the bar before the call
  std::string keys;  // the script
  uint8_t result;
  int posAfter;
};

// The set GSWUDIRQ numbers its entries 1 to 8, so Enter on bar 3 gives W. A letter typed directly
// returns its key but leaves the bar alone: u from 1 gives U with the bar still on 1.
TEST_F(ChooserTest, KeysAndResults) {
  const ChooseCase cases[] = {
      {"upper-case letter", 1, "W", 'W', 1},
      {"lower-case letter", 1, "u", 'U', 1},
      {"keys outside the set are ignored", 1, "x5\x01z" "d", 'D', 1},
      {"Enter takes the key under the bar", 3, "\r", 'W', 3},
      {"Space too", 6, " ", 'I', 6},
      {"Delete too", 2, key::Delete, 'S', 2},
      {"Escape", 4, "\x1b", 27, 4},
      {"Up wraps to the last", 1, Up + "\r", 'Q', 8},
      {"Down wraps to the first", 8, Down + "\r", 'G', 1},
      {"Down twice", 1, Down + Down + "\r", 'W', 3},
      {"other extended key: no key of the set", 5, Home, 0, 5},
      {"hang-up", 3, key::HangUp, KeyHangUp, 3},
      // a paste never chooses (here it would reset the game and answer Y)
      {"a paste is dropped whole", 1, key::Paste("ry") + "w", 'W', 1},
  };
  for (const ChooseCase& c : cases) {
    // Each case needs a fresh start: the hang-up case leaves a hang-up pending, which would
    // otherwise answer the reads of the paste case after it.
    FreshHeadlessConsole();
    int16_t bar = int16_t(c.startPos);
    AddHeadlessKeys(c.keys);
    EXPECT_EQ(ChooseKey(MainMenuKeys, 1, 5, bar), c.result) << c.name;
    EXPECT_EQ(bar, c.posAfter) << c.name;
    // A pending hang-up makes KeyPressed true for good, so it is not counted as a leftover key.
    EXPECT_FALSE(KeyPressed() && !HangUpPending()) << c.name << ": keys left over";
    // The bar is gone from every row it can stand on.
    for (int row = 5; row <= 12; ++row) EXPECT_NE(CharAt(1, row), 251) << c.name;
  }
}

TEST_F(ChooserTest, BarStandsOnTheRowOfItsPosition) {
  // Up from the first entry puts the bar on row 12, the eighth; Down from
  // there brings it back to row 5.
  struct {
    int16_t pos;
    std::string key;
    int row, nextRow;
  } cases[] = {{1, Up, 5, 12}, {8, Down, 12, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    int16_t bar = c.pos;
    EditorRun run = RunEditorOnKeys([&] { ChooseKey(MainMenuKeys, 1, 5, bar); }, c.key);
    ASSERT_FALSE(run.returned);
    // One scripted key gives two waits: the first shows the bar as drawn, the second where the key
    // moved it. The script runs out at the second, hence returned is false.
    ASSERT_EQ(run.waits.size(), 2u);
    for (int row = 1; row <= 25; ++row) {
      EXPECT_EQ(run.waits[0].CharAt(1, row) == 251, row == c.row) << row;
      EXPECT_EQ(run.waits[1].CharAt(1, row) == 251, row == c.nextRow) << row;
    }
  }
}

TEST_F(ChooserTest, BarIsErasedWithBackspaceAndSpace) {
  Console.attr = 0x1E;
  ConsoleGotoXY(4, 7);
  AddHeadlessKeys("\r");
  int16_t bar = 2;
  EXPECT_EQ(ChooseKey("AB", 4, 7, bar), 'B');
  EXPECT_EQ(CharAt(4, 8), ' ');
  EXPECT_EQ(AttrAt(4, 8), 0x1E);
  EXPECT_EQ(ConsoleWhereX(), 5);  // just after the erased bar
  EXPECT_EQ(ConsoleWhereY(), 8);
}

TEST_F(ChooserTest, EmptySetChoosesNothing) {
  int16_t bar = 7;
  // No key is queued, so a call that waited for one here would end the whole test process.
  EXPECT_EQ(ChooseKey("", 0, 0, bar), 0);
  EXPECT_EQ(bar, 7);
  EXPECT_EQ(ScreenText(), "");
  AddHeadlessKeys("\r");
  EXPECT_EQ(ChooseKey(MainMenuKeys, 1, 5, bar), 'R');  // the seventh line
}

// A position past the end acts as the last entry and one below 1 as the first: with two entries,
// 12 becomes 2 and -3 becomes 1.
TEST_F(ChooserTest, PositionOutsideTheSetIsBroughtBackInside) {
  int16_t bar = 12;  // left by a longer menu
  AddHeadlessKeys("\r");
  EXPECT_EQ(ChooseKey("AB", 1, 5, bar), 'B');
  bar = -3;
  AddHeadlessKeys("\r");
  EXPECT_EQ(ChooseKey("AB", 1, 5, bar), 'A');
}

TEST_F(ChooserTest, MorePauseErasesItselfAndLeavesLightCyan) {
  WriteCodes("`r1`%Some text before: ");
  int x = ConsoleWhereX(), y = ConsoleWhereY();
  WriteCodes("and after");
  ConsoleGotoXY(x, y);
  std::string before = RowText(1);
  AddHeadlessKeys("k");
  MorePause();
  // The prompt covers columns 19 to 26, so of the nine characters of "and after" only the r in
  // column 27 survives.
  EXPECT_EQ(RowText(1), "Some text before:         r");  // eight cells now spaces
  EXPECT_EQ(before, "Some text before: and after");
  EXPECT_EQ(ConsoleWhereX(), x);
  EXPECT_EQ(ConsoleWhereY(), y);
  EXPECT_EQ(Console.attr, 0x1B);  // light cyan on the unchanged background
  EXPECT_EQ(AttrAt(x, y), 0x1B);
}

// PgDn and Delete each arrive as two codes, 0 and a scan code; taking just one would leave the
// other to answer the next read.
TEST_F(ChooserTest, MorePauseTakesAKeyWithoutACharacterWhole) {
  AddHeadlessKeys(key::PgDn + "x" + key::Delete);
  MorePause();
  EXPECT_EQ(ReadKey(), 'x');  // no scan code left behind
  MorePause();
  EXPECT_FALSE(KeyPressed());
  EditorRun run = RunEditorOnKeys(MorePause, "");
  ASSERT_FALSE(run.returned);
  EXPECT_EQ(run.end.RowText(1), "  [MORE]");  // where the first one began
  EXPECT_EQ(run.end.cursorX, 9);
}

TEST_F(ChooserTest, CursorShapesAndScreenBase) {
  CursorOff();
  EXPECT_EQ(Console.cursorShape, CursorShape::Hidden);
  CursorBlock();
  EXPECT_EQ(Console.cursorShape, CursorShape::Block);
  CursorOn();
  EXPECT_EQ(Console.cursorShape, CursorShape::Underline);

  EXPECT_EQ(VideoAdapterKind(), 3);
  EXPECT_EQ(CharCellHeight(), 16);
  OpenPopup(10, 5, 5, 20, 15, 0, 1, "Box", 0);
  ASSERT_EQ(PopupDepth(), 1);
  SetScreenBase();
  EXPECT_EQ(PopupDepth(), 0);
  EXPECT_EQ(ScreenBufferSegment, 0xB800);
  Console.videoMode = 7;
  SetScreenBase();
  EXPECT_EQ(ScreenBufferSegment, 0xB000);
  EXPECT_EQ(VideoAdapterKind(), 2);
  EXPECT_EQ(CharCellHeight(), 14);
  Console.videoMode = 3;
}

TEST_F(ChooserTest, MoveCursorIsWindowRelative) {
  ConsoleSetWindow(5, 5, 30, 10);
  MoveCursor(3, 2);
  // Window column 3 is screen column 5 + 3 - 1 = 7, and row 2 is 5 + 2 - 1 = 6.
  EXPECT_EQ(Console.cursorX, 7);
  EXPECT_EQ(Console.cursorY, 6);
  MoveCursor(40, 2);  // outside: ignored
  EXPECT_EQ(Console.cursorX, 7);
}

}  // namespace
