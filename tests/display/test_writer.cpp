#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "display/console.h"
#include "display/writer.h"
#include "text/text.h"
#include "tests/support/screen_text.h"

namespace {

const std::string Esc = "\x1b";

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshHeadlessConsole(); }
};

// Colour codes: what is shown and in which attributes.
struct CodeCase {
  const char* text;
  const char* shown;     // row 1 text
  const char* attrs;     // attributes of the first cells of row 1
  uint8_t finalAttr;     // the current attribute afterwards
};

TEST_F(WriterTest, ColourCodes) {
  const CodeCase cases[] = {
      {"  `2(`%G`2)ame Options", "  (G)ame Options", "07 07 02 0F 02 02", 0x02},
      {"  `r1`%  All finished!  `r0", "    All finished!", "07 07 1F 1F 1F 1F", 0x0F},
      {"ab`", "ab", "07 07", 0x07},
      {"ab`r", "ab", "07 07", 0x07},
      {"a`xb`Bc", "abc", "07 07 07", 0x07},
      {"`R1x", "1x", "07 07", 0x07},  // upper-case R is a two-character code
      {"`rxA`r9B", "AB", "07 07", 0x07},  // r with a non-digit or 9: consumed
      {"`bX`4Y", "XY", "84 04", 0x04},   // `b blinks red; a code clears blink
      {"`r4`0G`r8H", "GH", "4A 0A", 0x0A},  // `r8 is black
      {"`!a`@b`#c`$d`*e`1f`9g", "abcdefg", "0B 0C 0D 0E 00 01 09", 0x09},
      {"x`\\y", "x", "07", 0x07},  // `\ is a line end: y is on row 2
  };
  for (const CodeCase& c : cases) {
    FreshHeadlessConsole();
    WriteCodes(c.text);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(RowText(1), c.shown);
    size_t cells = (std::string(c.attrs).size() + 1) / 3;
    EXPECT_EQ(AttrRun(1, 1, int(cells)), c.attrs);
    EXPECT_EQ(Console.attr, c.finalAttr);
  }
  EXPECT_EQ(RowText(2), "y");
}

TEST_F(WriterTest, ClearCodeLeavesCursorOnRowThreeAndResetsAnsiState) {
  WriteCodes("junk on the screen");
  AnsiState.bold = true;
  AnsiState.ansiForeground = 3;
  WriteCodes("`4abc`C`%x");
  EXPECT_EQ(ScreenText(), "\n\nx");
  EXPECT_EQ(AttrAt(1, 1), 0x04);  // cleared in the attribute of the moment
  EXPECT_EQ(Console.cursorX, 2);
  EXPECT_EQ(Console.cursorY, 3);
  EXPECT_FALSE(AnsiState.bold);
  EXPECT_EQ(AnsiState.ansiForeground, 3);  // kept by ResetAnsiState
}

TEST_F(WriterTest, TabsRunToTheNextMultipleOfEight) {
  const struct { int column; int after; } cases[] = {{1, 8}, {2, 8}, {7, 8}, {8, 16}, {9, 16}, {79, 80}};
  for (auto c : cases) {
    FreshHeadlessConsole();
    ConsoleGotoXY(c.column, 1);
    WriteCodes("\t");
    EXPECT_EQ(ConsoleWhereX(), c.after) << "tab at column " << c.column;
    EXPECT_EQ(CharAt(c.column, 1), ' ');
  }
  // From column 80 the space wraps and the tab goes on to column 8 of row 2.
  FreshHeadlessConsole();
  ConsoleGotoXY(80, 1);
  WriteCharAnsi(9);
  EXPECT_EQ(ConsoleWhereX(), 8);
  EXPECT_EQ(ConsoleWhereY(), 2);
}

TEST_F(WriterTest, TabInAWindowNarrowerThanEightColumnsEnds) {
  ConsoleSetWindow(10, 5, 14, 8);  // five columns: no multiple of 8 within reach
  WriteCodes("\tZ");
  // Eight spaces at most, then the Z.
  EXPECT_EQ(RowText(5, 10, 5), "");
  EXPECT_EQ(RowText(6, 10, 5), "   Z");
}

TEST_F(WriterTest, FormFeedClearsTheScreen) {
  WriteCodes("abc\r\ndef");
  WriteCodes("\fX");
  EXPECT_EQ(ScreenText(), "X");
}

// ANSI attribute sequences, each written after `before` on a fresh console.
struct SgrCase {
  std::string before;
  std::string sequence;
  uint8_t attr;
};

TEST_F(WriterTest, AnsiAttributes) {
  const SgrCase cases[] = {
      {"", Esc + "[1;31m", 0x0C},             // light red
      {"", Esc + "[31m", 0x04},               // red without bold
      {Esc + "[1;33;44m", Esc + "[0m", 0x07}, // light grey on black
      {Esc + "[1;33m", Esc + "[44m", 0x1E},   // blue background, foreground kept
      {Esc + "[1;31m", Esc + "[0;44m", 0x17}, // light grey on blue
      {"", Esc + "[0;1;5m", 0x0F},            // white, blink removed by the last step
      {"", Esc + "[0;5m", 0x87},              // light grey blinking
      {Esc + "[32m", Esc + "[100m", 0x07},    // 10 ignored, then 0
      {Esc + "[32m", Esc + "[1m", 0x0A},      // bold alone brightens the ANSI colour
      {Esc + "[32m", Esc + "[4m", 0x0A},      // so does an ignored parameter
      {Esc + "[32m", Esc + "[m", 0x0A},       // and no parameter at all
      {"", Esc + "[5;31m", 0x84},             // blink then colour: red blinking
      {"", Esc + "[1;5;31m", 0x8C},
      {Esc + "[31;44m", Esc + "[0;32m", 0x02}, // reset with a foreground: background 0
      {Esc + "[31;44m", Esc + "[36;41m", 0x43},
      {"", Esc + "[37;40m", 0x07},
      {"", Esc + "[1;37;40m", 0x0F},
  };
  for (const SgrCase& c : cases) {
    FreshHeadlessConsole();
    WriteCodes(c.before);
    WriteCodes(c.sequence);
    EXPECT_EQ(Console.attr, c.attr) << "after " << c.sequence.substr(1);
  }
}

TEST_F(WriterTest, BoldAndBlinkDoNotOutliveOneWriteCodesCall) {
  WriteCodes(Esc + "[1m");
  WriteCodes(Esc + "[34mx");
  EXPECT_EQ(AttrAt(1, 1), 0x01);  // plain blue: bold ended with the first call
  // WriteCharAnsi keeps them.
  for (char c : Esc + "[1m") WriteCharAnsi(uint8_t(c));
  for (char c : Esc + "[34my") WriteCharAnsi(uint8_t(c));
  EXPECT_EQ(AttrAt(2, 1), 0x09);
}

// Cursor sequences: start position, sequence, position afterwards.
struct MoveCase {
  int x, y;
  std::string sequence;
  int toX, toY;
};

TEST_F(WriterTest, AnsiCursorMoves) {
  const MoveCase cases[] = {
      {10, 5, Esc + "[10A", 10, 5},   // would leave the screen: nothing
      {10, 5, Esc + "[4A", 10, 1},
      {10, 5, Esc + "[A", 10, 4},
      {79, 5, Esc + "[3C", 79, 5},
      {77, 5, Esc + "[3C", 80, 5},
      {1, 5, Esc + "[100C", 11, 5},   // two digits only: 10 columns
      {1, 24, Esc + "[2B", 1, 24},
      {1, 23, Esc + "[2B", 1, 25},
      {1, 5, Esc + "[D", 1, 5},
      {5, 5, Esc + "[4D", 1, 5},
      {30, 9, Esc + "[H", 1, 1},
      {30, 9, Esc + "[5;10H", 10, 5},
      {30, 9, Esc + "[;5H", 5, 1},
      {30, 9, Esc + "[7H", 1, 7},
      {30, 9, Esc + "[05;09f", 9, 5},
      {30, 9, Esc + "[30;1H", 30, 9},  // outside the screen: stays
      {30, 9, Esc + "[5;90H", 30, 9},
      {30, 9, Esc + "[u", 30, 9},      // nothing saved yet: column 0, row 0
      {30, 9, Esc + "[s" + Esc + "[1;1H" + Esc + "[u", 30, 9},
  };
  for (const MoveCase& c : cases) {
    FreshHeadlessConsole();
    ConsoleGotoXY(c.x, c.y);
    WriteCodes(c.sequence);
    EXPECT_EQ(ConsoleWhereX(), c.toX) << c.sequence.substr(1) << " from " << c.x << "," << c.y;
    EXPECT_EQ(ConsoleWhereY(), c.toY) << c.sequence.substr(1) << " from " << c.x << "," << c.y;
  }
}

TEST_F(WriterTest, AnsiClears) {
  WriteCodes("first line\r\nsecond line");
  WriteCodes(Esc + "[1;7H" + Esc + "[K");
  EXPECT_EQ(ScreenText(), "first\nsecond line");
  EXPECT_EQ(ConsoleWhereX(), 7);
  WriteCodes(Esc + "[44m" + Esc + "[2J");
  EXPECT_EQ(ScreenText(), "");
  EXPECT_EQ(AttrAt(80, 25), 0x17);  // cleared in the new background
  EXPECT_EQ(ConsoleWhereX(), 1);
}

TEST_F(WriterTest, EscapeNotFollowedByBracketShowsTheEscGlyph) {
  WriteCodes("a" + Esc + "xb");
  EXPECT_EQ(CharAt(1, 1), 'a');
  EXPECT_EQ(CharAt(2, 1), 27);
  EXPECT_EQ(CharAt(3, 1), 'b');
  EXPECT_EQ(RowText(1), "a←b");
}

TEST_F(WriterTest, SequenceSplitOverWriteCharAnsiCalls) {
  for (char c : Esc + "[3") WriteCharAnsi(uint8_t(c));
  EXPECT_EQ(Console.attr, 0x07);
  WriteCharAnsi('2');
  WriteCharAnsi('m');
  EXPECT_EQ(Console.attr, 0x02);
  WriteCharAnsi('`');  // no colour codes here: shown
  EXPECT_EQ(RowText(1), "`");
}

TEST_F(WriterTest, WriteCodesDropsASequenceLeftOpenByTheCallBefore) {
  WriteCodes(Esc + "[31");
  WriteCodes("m ok");
  EXPECT_EQ(RowText(1), "m ok");
  EXPECT_EQ(Console.attr, 0x07);
}

TEST_F(WriterTest, UnknownFinalWritesTheSequenceAsText) {
  WriteCodes(Esc + "[3\x0e" + "z");
  EXPECT_EQ(RowText(1), "[3♫");
  EXPECT_EQ(RowText(2), "z");
}

TEST_F(WriterTest, CarriageReturnInsideASequenceKeepsItForTheNext) {
  // ESC [ 3 CR stops collecting without running; the next sequence is
  // appended to "[3\r" and runs with the 3 (ignored) and its own 1.
  for (char c : Esc + "[3\r") WriteCharAnsi(uint8_t(c));
  EXPECT_FALSE(AnsiState.inSequence);
  EXPECT_EQ(AnsiState.collected, "[3\r");
  for (char c : Esc + "[1;32mA") WriteCharAnsi(uint8_t(c));
  EXPECT_EQ(AttrAt(1, 1), 0x0A);
  EXPECT_TRUE(AnsiState.collected.empty());
}

TEST_F(WriterTest, TextsAreCutAt255Characters) {
  WriteCodes(std::string(300, 'a'));
  // 255 cells: three full rows and 15 on the fourth.
  EXPECT_EQ(RowText(4), std::string(15, 'a'));
  EXPECT_EQ(ConsoleWhereX(), 16);
  EXPECT_EQ(ConsoleWhereY(), 4);
}

TEST_F(WriterTest, OverlongSequenceIsShownAsText) {
  WriteCharAnsi(27);
  WriteCharAnsi('[');
  for (int i = 0; i < 300; ++i) WriteCharAnsi('1');
  WriteCharAnsi('m');  // cut: the 'm' does not fit, the sequence is unknown
  EXPECT_EQ(RowText(1), "[" + std::string(79, '1'));
  EXPECT_EQ(RowText(4), std::string(15, '1'));
  EXPECT_EQ(ConsoleWhereY(), 5);  // followed by a line end
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(Console.attr, 0x07);
}

TEST_F(WriterTest, WriteLineCodesEndsTheLine) {
  WriteLineCodes("`2one");
  WriteLineCodes("two");
  EXPECT_EQ(ScreenText(), "one\ntwo");
  EXPECT_EQ(ConsoleWhereY(), 3);
  EXPECT_EQ(ConsoleWhereX(), 1);
}

// The screen dump tool against the writer in this process.
std::string RunScreenDump(const std::string& args, int& status) {
  std::string command = std::string(VALE_BIN_DIR) + "/tools/screendump " + args + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  if (!pipe) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  status = pclose(pipe);
  return out;
}

TEST_F(WriterTest, ScreenDumpToolShowsWhatTheWriterMakesOfAFile) {
  const std::string path = ::testing::TempDir() + "vale-screendump.txt";
  // CR LF and LF line ends, a line longer than 255, a last line without LF.
  const std::string longLine = std::string(250, 'x') + "`2" + std::string(20, 'y');
  const std::string file = "`c`%Title\r\n\x1b[1;31mred\n" + longLine + "\n`r1end\x1a.";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);

  for (const char* line : {"`c`%Title", "\x1b[1;31mred"}) WriteLineCodes(line);
  WriteLineCodes(longLine.substr(0, 255));
  WriteLineCodes("`r1end\x1a.");
  int status = -1;
  EXPECT_EQ(RunScreenDump("--codes " + path, status), ScreenDump());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(RowText(8), std::string(10, 'x') + "yyy");  // cut at 255: three of the y

  FreshHeadlessConsole();
  for (char c : file) WriteCharAnsi(uint8_t(c));  // Ctrl-Z too: a glyph
  EXPECT_EQ(RunScreenDump("--chars " + path, status), ScreenDump());
  EXPECT_EQ(status, 0);

  RunScreenDump("--codes", status);
  EXPECT_EQ(WEXITSTATUS(status), 2);
  RunScreenDump("--codes " + path + ".missing", status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::remove(path.c_str());
}

TEST(StripCodesTest, RemovesColourCodes) {
  const struct { const char* in; const char* out; } cases[] = {
      {"", ""},
      {"`", ""},
      {"ab`", "ab"},
      {"`r1x", "x"},
      {"`R1x", "x"},
      {"``x", "x"},
      {"`r", ""},
      {"  `![`9MORE`!]", "  [MORE]"},
      {"  `2(`%G`2)ame Options", "  (G)ame Options"},
      {"\x1b[31mred", "\x1b[31mred"},  // ANSI stays
  };
  for (auto c : cases) EXPECT_EQ(StripCodes(c.in), c.out) << c.in;
  EXPECT_EQ(StripCodes("  `![`9MORE`!]").size(), 8u);
}

TEST_F(WriterTest, ResetAnsiStateKeepsForegroundAndSavedCursor) {
  AnsiState.inSequence = true;
  AnsiState.justAfterEsc = true;
  AnsiState.collected = "[12";
  AnsiState.bold = AnsiState.blink = true;
  AnsiState.ansiForeground = 5;
  AnsiState.savedColumn = 3;
  AnsiState.savedRow = 4;
  ResetAnsiState();
  EXPECT_FALSE(AnsiState.inSequence);
  EXPECT_TRUE(AnsiState.collected.empty());
  EXPECT_FALSE(AnsiState.bold);
  EXPECT_FALSE(AnsiState.blink);
  EXPECT_TRUE(AnsiState.justAfterEsc);
  EXPECT_EQ(AnsiState.ansiForeground, 5);
  EXPECT_EQ(AnsiState.savedColumn, 3);
  EXPECT_EQ(AnsiState.savedRow, 4);
}

}  // namespace
