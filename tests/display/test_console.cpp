#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/console.h"
#include "display/writer.h"
#include "tests/support/screen_text.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshHeadlessConsole(); }
};

TEST_F(ConsoleTest, StartsClearedInLightGreyWithTheCursorHome) {
  Console.cells[3][3] = Cell{'x', 0x4F};
  StartHeadlessConsole();
  EXPECT_EQ(ScreenText(), "");
  EXPECT_EQ(AttrAt(1, 1), 0x07);
  EXPECT_EQ(AttrAt(80, 25), 0x07);
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 1);
}

TEST_F(ConsoleTest, LastCellOfTheScreenScrollsAtOnce) {
  ConsoleWriteText("top row");
  ConsoleGotoXY(1, 25);
  Console.attr = 0x1E;
  ConsoleWriteText(std::string(79, '-') + "!");
  EXPECT_EQ(RowText(1), "");           // "top row" scrolled off
  EXPECT_EQ(RowText(24), std::string(79, '-') + "!");
  EXPECT_EQ(RowText(25), "");
  EXPECT_EQ(AttrAt(40, 25), 0x1E);     // the new row takes the current attribute
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 25);
}

TEST_F(ConsoleTest, ControlCharacters) {
  ConsoleWriteText("abc\b\bX");
  EXPECT_EQ(RowText(1), "aXc");         // BS moves back, erases nothing
  ConsoleWriteText("\rY");
  EXPECT_EQ(RowText(1), "YXc");
  ConsoleWriteText("\nZ");              // LF keeps the column
  EXPECT_EQ(RowText(2), " Z");
  ConsoleWriteText("\r\b\b\a");         // BS at the left edge stays; BEL shows nothing
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(RowText(2), " Z");
  EXPECT_EQ(Console.bells, 1u);         // but it beeps
  ConsoleWriteChar(0);
  ConsoleWriteChar(27);
  EXPECT_EQ(CharAt(1, 2), 0);           // NUL and ESC are glyphs
  EXPECT_EQ(CharAt(2, 2), 27);
  EXPECT_EQ(RowText(2), " ←");          // NUL shows as a space
}

TEST_F(ConsoleTest, WindowConfinesWritingClearingAndScrolling) {
  for (int y = 1; y <= 25; ++y) {
    ConsoleGotoXY(1, y);
    ConsoleWriteText(std::string(80, '.'));
  }
  ConsoleSetWindow(11, 6, 20, 8);  // 10 x 3
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(ConsoleWhereY(), 1);
  EXPECT_EQ(Console.cursorX, 11);
  ConsoleClearScreen();
  ConsoleWriteText("0123456789abcdefghijABCDEFGHIJxyz");  // wraps, scrolls once
  EXPECT_EQ(RowText(5), std::string(80, '.'));
  EXPECT_EQ(RowText(6), std::string(10, '.') + "abcdefghij" + std::string(60, '.'));
  EXPECT_EQ(RowText(7), std::string(10, '.') + "ABCDEFGHIJ" + std::string(60, '.'));
  EXPECT_EQ(RowText(8), std::string(10, '.') + "xyz       " + std::string(60, '.'));
  EXPECT_EQ(RowText(9), std::string(80, '.'));
  EXPECT_EQ(ConsoleWhereX(), 4);
  EXPECT_EQ(ConsoleWhereY(), 3);

  ConsoleGotoXY(2, 1);
  ConsoleClearToEndOfLine();
  EXPECT_EQ(RowText(6), std::string(10, '.') + "a         " + std::string(60, '.'));
  EXPECT_EQ(ConsoleWhereX(), 2);

  ConsoleGotoXY(11, 1);  // outside the window: ignored
  ConsoleGotoXY(1, 4);
  ConsoleGotoXY(0, 1);
  EXPECT_EQ(ConsoleWhereX(), 2);
  EXPECT_EQ(ConsoleWhereY(), 1);
  ConsoleGotoXY(10, 3);
  EXPECT_EQ(Console.cursorX, 20);
  EXPECT_EQ(Console.cursorY, 8);

  ConsoleSetWindow(30, 1, 20, 5);  // nonsense: ignored
  EXPECT_EQ(Console.windowLeft, 11);
}

// A halt's lines start on a row of their own below everything shown, and
// go on downwards from the cursor; a full screen scrolls to make the row.
TEST_F(ConsoleTest, CleanLineIsBelowEverythingShown) {
  struct Case {
    const char* name;
    int filledRows;      // rows 1..n hold text
    int cursorX, cursorY;
    int column, row;     // where the lines start
    const char* firstRow;  // row 1 afterwards
  } cases[] = {
      {"in the middle of the menu", 12, 3, 9, 1, 13, "row 1"},
      {"below a blank row the cursor stands on", 3, 1, 6, 1, 6, "row 1"},
      {"mid-row on a blank row", 3, 5, 6, 1, 7, "row 1"},
      {"a full screen scrolls", 25, 1, 1, 1, 25, "row 2"},
      {"the last row taken", 24, 9, 24, 1, 25, "row 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StartHeadlessConsole();
    ConsoleSetWindow(1, 1, ScreenColumns, ScreenRows);
    for (int r = 1; r <= c.filledRows; ++r) {
      ConsoleGotoXY(1, r);
      ConsoleWriteText("row " + std::to_string(r));
    }
    SetBackground(1);
    ConsoleGotoXY(c.cursorX, c.cursorY);
    ConsoleStartCleanLine();
    EXPECT_EQ(ConsoleWhereX(), c.column);
    EXPECT_EQ(ConsoleWhereY(), c.row);
    EXPECT_EQ(Console.attr, 0x07);
    EXPECT_EQ(RowText(1), c.firstRow);
    ConsoleWriteText("Halting!!!");
    EXPECT_EQ(RowText(c.row), "Halting!!!");
  }
}

TEST(ForegroundBackgroundTest, Rules) {
  const struct { uint8_t before; bool foreground; int v; uint8_t after; } cases[] = {
      {0x17, true, 14, 0x1E},   // background kept
      {0x97, true, 4, 0x14},    // blink cleared
      {0x17, true, 20, 0x94},   // above 15: mod 16 with blink
      {0x07, true, 31, 0x8F},
      {0x07, true, 16, 0x80},
      {0x8E, false, 3, 0xBE},   // foreground and blink kept
      {0x3E, false, 8, 0x0E},   // 8 is black
      {0x0E, false, 15, 0x7E},
  };
  for (auto c : cases) {
    FreshHeadlessConsole();
    Console.attr = c.before;
    if (c.foreground)
      SetForeground(c.v);
    else
      SetBackground(c.v);
    EXPECT_EQ(Console.attr, c.after) << (c.foreground ? "fg " : "bg ") << c.v;
  }
}

TEST_F(ConsoleTest, ScreenDumpFormat) {
  Console.attr = 0x1F;
  ConsoleWriteText("Hi\xfb");
  std::string dump = ScreenDump();
  std::istringstream in(dump);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0], "Hi√" + std::string(77, ' '));
  EXPECT_EQ(lines[25].substr(0, 8), "1F1F1F07");
  EXPECT_EQ(lines[25].size(), 160u);
  EXPECT_EQ(lines[50], "cursor 4 1");
}

}  // namespace
