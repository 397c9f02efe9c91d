#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/console.h"
#include "common/textfile.h"
#include "display/writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/screen_text.h"
#include "tests/support/key_script.h"

namespace {

const std::string DataDir = std::string(VALE_SOURCE_DIR) + "/tests/common/data/";

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessConsole();
    ClearHeadlessKeys();
    AnsiState = AnsiStateRecord{};
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    dir_.pop_back();  // without its "/": the names below add one
  }
  void TearDown() override {
    ClearHeadlessKeys();
    RemoveTempDir(dir_ + "/");
  }
  std::string WriteFile(const std::string& name, const std::string& bytes) {
    const std::string path = dir_ + "/" + name;
    WriteText(path, bytes);
    return path;
  }
  std::string dir_;
};

TEST_F(TextFileTest, OwnColourCodesAndAnsiColours) {
  ShowTextFile(DataDir + "colours.ans", false);
  EXPECT_EQ(RowText(1), "Green White");
  EXPECT_EQ(AttrAt(1, 1), 0x02);
  EXPECT_EQ(AttrAt(6, 1), 0x02);
  EXPECT_EQ(AttrAt(7, 1), 0x0F);

  EXPECT_EQ(RowText(2), "Red XYZ");
  const uint8_t row2[] = {0x0C, 0x0C, 0x0C, 0x07, 0x02, 0x12, 0x17};
  for (int c = 1; c <= 7; c++) EXPECT_EQ(AttrAt(c, 2), row2[c - 1]) << "column " << c;

  EXPECT_EQ(RowText(3), "On blue back");
  EXPECT_EQ(AttrAt(1, 3), 0x1F);
  EXPECT_EQ(AttrAt(8, 3), 0x0F);

  // "`c" and "`*" do nothing in a file: no clear, no black; unknown codes vanish.
  EXPECT_EQ(RowText(4), "still");
  EXPECT_EQ(AttrAt(1, 4), 0x0F);

  // "`\" ends the line; "`b" is blinking red; "`r9" and "`rx" swallow their
  // character and change nothing.
  EXPECT_EQ(RowText(5), "a");
  EXPECT_EQ(RowText(6), "bblinkq");
  EXPECT_EQ(AttrAt(1, 6), 0x0F);
  EXPECT_EQ(AttrAt(2, 6), 0x84);
  EXPECT_EQ(AttrAt(7, 6), 0x84);
  EXPECT_EQ(Console.attr, 0x84);  // the file's colours stay in force
  EXPECT_EQ(Console.cursorX, 8);  // no line end at the end of the file
  EXPECT_EQ(Console.cursorY, 6);
}

TEST_F(TextFileTest, CursorMovesSaveRestoreAndClearToEndOfLine) {
  ShowTextFile(DataDir + "moves.ans", false);
  EXPECT_EQ(CellBytes(5, 10, 10), "A");
  EXPECT_EQ(CellBytes(3, 11, 16), "BD   E");
  EXPECT_EQ(CellBytes(20, 1, 1), "C");
  EXPECT_EQ(RowText(10), "XXX");
  EXPECT_EQ(CellBytes(24, 79, 79), "F");  // ESC[5C at column 79 did not move
}

TEST_F(TextFileTest, CtrlZEndsTheArtAndHidesTheTrailer) {
  ShowTextFile(DataDir + "trailer.ans", false);
  EXPECT_EQ(CellBytes(1, 1, 4), "ART ");
  EXPECT_EQ(AttrAt(1, 1), 0x09);
  EXPECT_EQ(uint8_t(CellBytes(1, 5, 5)[0]), 0xDB);
  EXPECT_EQ(AttrAt(5, 1), 0x00);  // ESC[30;40m
  EXPECT_EQ(uint8_t(CellBytes(1, 36, 36)[0]), 0xB0);
  for (int r = 2; r <= ScreenRows; r++) EXPECT_EQ(RowText(r), "") << "row " << r;
  EXPECT_EQ(Console.cursorX, 1);
  EXPECT_EQ(Console.cursorY, 2);
}

TEST_F(TextFileTest, SequenceSplitAcrossReadsAndAcrossCalls) {
  // The ESC stands in the last bytes of one read buffer and its parameters
  // in the next.
  std::string bytes = std::string(126, 'a') + "\x1b[32mG";
  ShowTextFile(WriteFile("split.ans", bytes), false);
  EXPECT_EQ(CellBytes(2, 47, 47), "G");
  EXPECT_EQ(AttrAt(47, 2), 0x02);
  EXPECT_EQ(AttrAt(46, 2), 0x07);

  // A sequence left open by one file is finished by the next one.
  ConsoleGotoXY(1, 5);
  ShowTextFile(WriteFile("first.ans", "x\x1b[3"), false);
  ShowTextFile(WriteFile("second.ans", "4mB"), false);
  EXPECT_EQ(CellBytes(5, 1, 2), "xB");
  EXPECT_EQ(AttrAt(2, 5), 0x01);
}

TEST_F(TextFileTest, BacktickAtTheEndOfTheFile) {
  ShowTextFile(WriteFile("a.txt", "ab`"), false);
  ShowTextFile(WriteFile("b.txt", "cd`r"), false);
  EXPECT_EQ(RowText(1), "abcd");
  EXPECT_EQ(Console.attr, 0x07);
}

TEST_F(TextFileTest, MissingFileLineIsPlain) {
  ConsoleGotoXY(1, 4);
  SetForeground(2);
  ShowTextFile("ITEMS.TXT", false);
  EXPECT_EQ(RowText(4), "File ITEMS.TXT missing - please inform sysop");
  EXPECT_EQ(Console.cursorX, 1);
  EXPECT_EQ(Console.cursorY, 5);

  // The name is written as it is: its backticks are no colour codes.
  std::string name = dir_ + "/`4NOPE";
  ShowTextFile(name, false);
  EXPECT_EQ(RowText(5), "File " + name + " missing - please inform sysop");
  EXPECT_EQ(AttrAt(1, 5), 0x02);
  EXPECT_EQ(Console.attr, 0x02);
}

struct AbortCase {
  const char* what;
  bool mayAbort;
  std::string keys;
  int shown;  // characters of the file that reached the screen
  bool lineEnd;
};

TEST_F(TextFileTest, KeysWhileTheFileShows) {
  const int size = 300;
  const std::string path = WriteFile("long.txt", std::string(size, 'x'));
  const std::vector<AbortCase> cases = {
      {"space stops at once", true, " ", 0, true},
      {"Control-C stops", true, "\x03", 0, true},
      {"another key is consumed, then space stops", true, "q ", 1, true},
      {"two other keys, then Control-C", true, "ab\x03", 2, true},
      {"an extended key never passes for a space", true, ScanKey(' '), size, false},  // Alt-D
      {"no abort allowed: keys are consumed", false, "q \x03", size, false},
  };
  for (const AbortCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartHeadlessConsole();
    ClearHeadlessKeys();
    AddHeadlessKeys(c.keys);
    ShowTextFile(path, c.mayAbort);
    int count = 0;
    for (int r = 1; r <= ScreenRows; r++) {
      for (int col = 1; col <= ScreenColumns; col++) count += Console.cells[r - 1][col - 1].ch == 'x';
    }
    EXPECT_EQ(count, c.shown);
    int endColumn = c.shown % ScreenColumns + 1, endRow = c.shown / ScreenColumns + 1;
    if (c.lineEnd) {
      endColumn = 1;
      endRow++;
    }
    EXPECT_EQ(Console.cursorX, endColumn);
    EXPECT_EQ(Console.cursorY, endRow);
    EXPECT_FALSE(KeyPressed());
  }
}

// The screen dump tool shows a file through the same display on a cleared
// headless console, and prints the screen as ScreenDump gives it.
TEST_F(TextFileTest, ScreenDumpToolShowsTheFileAsTheDisplayDoes) {
  for (const std::string& path :
       {DataDir + "trailer.ans", DataDir + "colours.ans", dir_ + "/NOFILE.ANS"}) {
    SCOPED_TRACE(path);
    StartHeadlessConsole();
    AnsiState = AnsiStateRecord{};
    ShowTextFile(path, false);
    const std::string expected = ScreenDump();

    std::string command = std::string(VALE_BIN_DIR) + "/tools/screendump --text '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(out, expected);
  }
}

TEST_F(TextFileTest, AnyBytesShowWithoutHarm) {
  // NULs, a long line, broken and overlong sequences, stray ESCs.
  std::string bytes;
  for (int i = 0; i < 4096; i++) bytes += char((i * 37 + i / 7) & 0xFF);
  bytes += "\x1b[" + std::string(400, '9') + "\x1b\x1b[;;;;H\x1b[99;99H\x1b[u\x1b[";
  for (char& ch : bytes) {
    if (ch == 26) ch = 'z';  // keep the Ctrl-Z out, so that all of it is shown
  }
  ShowTextFile(WriteFile("noise.bin", bytes), false);
  EXPECT_GE(Console.cursorX, 1);
  EXPECT_LE(Console.cursorX, ScreenColumns);
  EXPECT_GE(Console.cursorY, 1);
  EXPECT_LE(Console.cursorY, ScreenRows);
  EXPECT_EQ(Console.windowLeft, 1);
  EXPECT_EQ(Console.windowBottom, ScreenRows);
}

}  // namespace
