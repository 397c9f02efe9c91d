#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/screen_output.h"
#include "display/writer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/screen_text.h"

namespace {

// --- escape output -------------------------------------------------------

// Counts control bytes outside escape sequences.
int RawControls(const std::string& s) {
  int raw = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    uint8_t c = uint8_t(s[i]);
    if (c == 0x1b && i + 1 < s.size() && s[i + 1] == '[') {
      size_t j = i + 2;
      while (j < s.size() && uint8_t(s[j]) >= 0x20 && uint8_t(s[j]) <= 0x3F) ++j;
      i = j;
      continue;
    }
    if (c < 0x20 || c == 0x7f) ++raw;
  }
  return raw;
}

class OutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshHeadlessConsole();
    std::string ignored;
    RenderFrame(Console, caps, 80, 25, sent, ignored);  // the first full frame
  }
  std::string Frame(int columns = 80, int rows = 25) {
    std::string out;
    RenderFrame(Console, caps, columns, rows, sent, out);
    return out;
  }
  OutputCapabilities caps;
  SentFrame sent;
};

TEST_F(OutputTest, NothingChangedSendsNothing) { EXPECT_EQ(Frame(), ""); }

TEST_F(OutputTest, OnlyChangedCellsAreSent) {
  CursorShape hidden = CursorShape::Hidden;
  Console.cursorShape = hidden;
  Frame();
  ConsolePutCell(1, 5, Cell{' ', 0x07});
  ConsolePutCell(1, 12, Cell{251, 0x07});
  ConsolePutCell(1, 5, Cell{251, 0x02});
  EXPECT_EQ(Frame(), "\x1b[4B\x1b[32m√\x1b[12H\x1b[37m√");  // only the colour that changes
  // Back: two cells again, attributes as they are now.
  ConsolePutCell(1, 5, Cell{' ', 0x07});
  ConsolePutCell(1, 12, Cell{' ', 0x07});
  EXPECT_EQ(Frame(), "\x1b[5H \x1b[12H ");
}

TEST_F(OutputTest, ShortUnchangedGapsAreRewrittenNotSkipped) {
  Console.cursorShape = CursorShape::Hidden;
  Frame();
  ConsoleGotoXY(3, 23);
  Console.attr = 0x0A;
  ConsoleWriteText("Saving changes.   Thanks.    Bye");
  // Up to three unchanged blanks are written (fewer bytes than a move),
  // four are skipped with a relative move.
  EXPECT_EQ(Frame(), "\x1b[23;3H\x1b[92mSaving changes.   Thanks.\x1b[4CBye");
}

TEST_F(OutputTest, ASymbolOfTheControlRangeIsFollowedByAColumnMove) {
  // Box lines are one column everywhere; the smileys, suits and arrows
  // have emoji forms some terminals draw two columns wide.
  Console.cursorShape = CursorShape::Hidden;
  Frame();
  const uint8_t text[] = {'a', 0xC9, 0xCD, 0x03, 'b'};
  for (int i = 0; i < 5; ++i) ConsolePutCell(10 + i, 3, Cell{text[i], 0x07});
  EXPECT_EQ(Frame(), "\x1b[3;10Ha╔═♥\x1b[14Gb");
  // A terminal that answered the probe with one column for each needs none.
  caps.controlGlyphsNarrow = true;
  for (int i = 0; i < 5; ++i) ConsolePutCell(10 + i, 4, Cell{text[i], 0x07});
  EXPECT_EQ(Frame(), "\x1b[B\x1b[5Da╔═♥b");
}

// The probe draws the 32 glyphs of the control range from the top left
// corner and asks where the cursor is: column 33 on row 1 is one column
// each, and any other answer is not.
TEST(GlyphProbeTest, AsksAfterTheGlyphsAndTrustsOnlyTheExactAnswer) {
  std::string probe = GlyphWidthProbe();
  std::string glyphs;
  for (int ch = 1; ch < 0x20; ++ch) glyphs += GlyphIn(uint8_t(ch), CharacterSet::Utf8);
  glyphs += GlyphIn(0x7F, CharacterSet::Utf8);
  EXPECT_EQ(probe, "\x1b[H" + glyphs + "\x1b[6n");
  EXPECT_TRUE(GlyphProbeSaysNarrow(1, 33));
  for (auto [row, column] : {std::pair{1, 65}, {1, 34}, {1, 32}, {2, 33}, {25, 33}, {0, 0}})
    EXPECT_FALSE(GlyphProbeSaysNarrow(row, column)) << row << "," << column;
}

TEST_F(OutputTest, ColoursInPcOrderBecomeAnsiOrder) {
  const struct { uint8_t attr; ColourMode mode; const char* sgr; } cases[] = {
      {0x01, ColourMode::Colour16, "\x1b[0;34;40m"},    // PC blue is ANSI 4
      {0x04, ColourMode::Colour16, "\x1b[0;31;40m"},    // PC red is ANSI 1
      {0x06, ColourMode::Colour16, "\x1b[0;33;40m"},    // brown
      {0x0B, ColourMode::Colour16, "\x1b[0;96;40m"},    // light cyan
      {0x1F, ColourMode::Colour16, "\x1b[0;97;44m"},
      {0x4E, ColourMode::Colour16, "\x1b[0;93;41m"},
      {0x8C, ColourMode::Colour16, "\x1b[0;91;40;5m"},  // blink
      {0x0C, ColourMode::Colour8, "\x1b[0;1;31;40m"},   // bright as bold
      {0x1F, ColourMode::Monochrome, "\x1b[0;1;7m"},    // background as reverse
      {0x07, ColourMode::Monochrome, "\x1b[0m"},
      {0x87, ColourMode::Monochrome, "\x1b[0;5m"},
  };
  for (auto c : cases) EXPECT_EQ(AttributeSgr(c.attr, c.mode), c.sgr) << int(c.attr);
}

TEST_F(OutputTest, OnAStreamBlackIsTheTerminalsOwnBackground) {
  // A light terminal theme shows the lines of MODINST, CLEARON and the
  // closing screen on its own background, not on black strips.
  const struct { uint8_t attr; ColourMode mode; const char* sgr; } cases[] = {
      {0x07, ColourMode::Colour16, "\x1b[0m"},         // light grey on black: the default
      {0x87, ColourMode::Colour16, "\x1b[0;5m"},
      {0x0F, ColourMode::Colour16, "\x1b[0;97m"},
      {0x02, ColourMode::Colour16, "\x1b[0;32m"},
      {0x1F, ColourMode::Colour16, "\x1b[0;97;44m"},   // other backgrounds stay
      {0x17, ColourMode::Colour16, "\x1b[0;37;44m"},   // light grey on blue is no default
      {0x0E, ColourMode::Colour8, "\x1b[0;1;33m"},
      {0x07, ColourMode::Colour8, "\x1b[0m"},
      {0x0F, ColourMode::Colour8, "\x1b[0;1;37m"},
      {0x1F, ColourMode::Monochrome, "\x1b[0;1;7m"},
  };
  for (auto c : cases) EXPECT_EQ(StreamAttributeSgr(c.attr, c.mode), c.sgr) << int(c.attr);
}

TEST_F(OutputTest, AsciiTerminalGetsNoByteAbove127AndNoExtraMoves) {
  caps.charset = CharacterSet::Ascii;
  Console.cursorShape = CursorShape::Hidden;
  Frame();
  const uint8_t text[] = {0xFB, ' ', 0xC9, 0xCD, 'b'};
  for (int i = 0; i < 5; ++i) ConsolePutCell(i + 1, 5, Cell{text[i], 0x07});
  EXPECT_EQ(Frame(), "\x1b[4B> +=b");  // one byte a cell: no column moves
  caps.charset = CharacterSet::Cp437;
  ConsolePutCell(1, 5, Cell{0xB0, 0x07});
  ConsolePutCell(2, 5, Cell{0x01, 0x07});
  EXPECT_EQ(Frame(), "\x1b[1G\xb0@");
  std::string lines = ScreenAsLines(Console, nullptr, CharacterSet::Ascii);
  EXPECT_EQ(lines.substr(lines.size() - 6), ":@+=b\n");
}

TEST_F(OutputTest, OneSgrPerAttributeChange) {
  Console.cursorShape = CursorShape::Hidden;
  Frame();
  for (int x = 0; x < 6; ++x)
    ConsolePutCell(x + 1, 2, Cell{uint8_t('a' + x), uint8_t(x < 3 ? 0x1F : 0x02)});
  EXPECT_EQ(Frame(), "\x1b[B\x1b[97;44mabc\x1b[32;40mdef");
}

TEST_F(OutputTest, BlanksDifferOnlyByBackground) {
  Console.cursorShape = CursorShape::Hidden;
  Frame();
  // A clear in another foreground (as "`c" does after a colour code) shows
  // the same blank screen: nothing to send.
  Console.attr = 0x0B;
  ConsoleClearScreen();
  ConsolePutCell(1, 1, Cell{0, 0x02});
  ConsolePutCell(2, 1, Cell{255, 0x8E});
  EXPECT_EQ(Frame(), "");
  Console.attr = 0x1E;
  ConsoleClearToEndOfLine();  // cursor at 1,1: row 1 turns blue
  std::string out = Frame();
  EXPECT_EQ(out, "\x1b[93;44m" + std::string(80, ' '));  // the cursor is at 1,1 already
  // Where an erase fills the background, the row is one erase to its end.
  caps.clearFillsAttribute = true;
  Console.attr = 0x2E;
  ConsoleClearToEndOfLine();
  EXPECT_EQ(Frame(), "\x1b[1G\x1b[42m\x1b[K");  // after column 80 the column is not known
}

// A frame that changes most rows goes out as a clear and the cells that are
// not blank when that is shorter than erasing and rewriting row by row, and
// row by row when that is shorter.
TEST_F(OutputTest, AScreenSwitchTakesTheCheaperOfAClearAndTheRows) {
  caps.clearFillsAttribute = true;
  Console.cursorShape = CursorShape::Hidden;
  Console.attr = 0x07;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 40; ++x) ConsolePutCell(x, y, Cell{'#', 0x07});
  Frame();
  // The next screen is blank but for one word: a clear and the word.
  ConsoleClearScreen();
  for (int x = 1; x <= 3; ++x) ConsolePutCell(x, 1, Cell{uint8_t("abc"[x - 1]), 0x07});
  EXPECT_EQ(Frame(), "\x1b[2J\x1b[1Habc");
  // One cell more on every row: the rows are cheaper than a clear.
  for (int y = 1; y <= 25; ++y) ConsolePutCell(10, y, Cell{'x', 0x07});
  std::string rows = Frame();
  EXPECT_EQ(rows.find("\x1b[2J"), std::string::npos);
  EXPECT_LT(rows.size(), 25u * 8);
  // Where a clear leaves the terminal's own colours, a screen of colour is
  // sent row by row.
  caps.clearFillsAttribute = false;
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) ConsolePutCell(x, y, Cell{' ', 0x17});
  Frame();
  for (int y = 1; y <= 25; ++y) ConsolePutCell(1, y, Cell{'y', 0x17});
  EXPECT_EQ(Frame().find("\x1b[2J"), std::string::npos);
}

// A small terminal of its own: the sequences the output may use (CUP, CHA,
// CUU/CUD/CUF/CUB, SGR, EL, ECH, ED 2, the private modes and DECSCUSR,
// which it passes over) and UTF-8 glyphs one column wide, with autowrap
// off. An erase fills with the background of the moment when `bce`.
struct TestTerminal {
  struct Style {
    int fg = 39, bg = 49, bold = 0, reverse = 0, blink = 0;
    bool operator==(const Style&) const = default;
  };
  struct TermCell {
    std::string glyph = " ";
    Style style;
  };
  TermCell cells[25][80];
  Style style;
  int x = 1, y = 1;
  bool bce = true;

  void Sgr(const std::vector<int>& ps) {
    for (int p : ps) {
      if (p == 0) style = Style{};
      else if (p == 1) style.bold = 1;
      else if (p == 22) style.bold = 0;
      else if (p == 5) style.blink = 1;
      else if (p == 25) style.blink = 0;
      else if (p == 7) style.reverse = 1;
      else if (p == 27) style.reverse = 0;
      else if ((p >= 30 && p <= 39) || (p >= 90 && p <= 97)) style.fg = p;
      else if (p >= 40 && p <= 49) style.bg = p;
      else ADD_FAILURE() << "SGR " << p;
    }
  }
  void Erase(int from, int to) {
    for (int k = from; k <= to && k <= 80; ++k) {
      TermCell blank;
      if (bce) blank.style.bg = style.bg;
      cells[y - 1][k - 1] = blank;
    }
  }
  void Feed(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
      uint8_t c = uint8_t(s[i]);
      if (c == 0x1b) {
        ASSERT_LT(i + 1, s.size());
        ASSERT_EQ(s[i + 1], '[');
        size_t j = i + 2;
        bool priv = j < s.size() && s[j] == '?';
        if (priv) ++j;
        std::vector<int> ps;
        std::string num;
        bool any = false;
        while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) {
          if (s[j] == ';') {
            ps.push_back(num.empty() ? 0 : std::stoi(num));
            num.clear();
          } else {
            num += s[j];
          }
          any = true;
          ++j;
        }
        if (any) ps.push_back(num.empty() ? 0 : std::stoi(num));
        bool space = j < s.size() && s[j] == ' ';
        if (space) ++j;
        ASSERT_LT(j, s.size());
        char f = s[j];
        i = j + 1;
        if (priv || space) continue;
        int p1 = ps.empty() || ps[0] == 0 ? 1 : ps[0];
        switch (f) {
          case 'H': y = p1; x = ps.size() > 1 && ps[1] ? ps[1] : 1; break;
          case 'G': x = p1; break;
          case 'A': y -= p1; break;
          case 'B': y += p1; break;
          case 'C': x += p1; break;
          case 'D': x -= p1; break;
          case 'm': Sgr(ps.empty() ? std::vector<int>{0} : ps); break;
          case 'K': Erase(x, 80); break;
          case 'X': Erase(x, x + p1 - 1); break;
          case 'J': {
            int keepY = y;
            for (y = 1; y <= 25; ++y) Erase(1, 80);
            y = keepY;
            break;
          }
          default: ADD_FAILURE() << "final " << f;
        }
        ASSERT_TRUE(x >= 1 && x <= 80 && y >= 1 && y <= 25) << x << "," << y;
        continue;
      }
      ASSERT_GE(c, 0x20) << "raw control byte";
      size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      cells[y - 1][x - 1] = TermCell{s.substr(i, n), style};
      if (x < 80) ++x;  // autowrap off: the last column keeps the cursor
      i += n;
    }
  }
};

// Random screens, frame after frame: the terminal shows every cell as the
// console holds it (a blank by its background alone), on terminals with and
// without an erase that fills the background, in 16 and 8 colours and on a
// monochrome one.
TEST_F(OutputTest, EveryFrameLeavesTheTerminalShowingTheConsole) {
  const uint8_t glyphs[] = {' ', ' ', ' ', 0, 255, 'a', 'Z', '~', 0xC4, 0xCD, 0xFB, 0x03, 0x7F, 0xB0};
  for (int variant = 0; variant < 5; ++variant) {
    SCOPED_TRACE(variant);
    caps = OutputCapabilities{};
    caps.clearFillsAttribute = variant != 2;
    caps.eraseCharacters = variant == 0 || variant == 3;
    if (variant == 3) caps.colours = ColourMode::Colour8;
    if (variant == 4) caps.colours = ColourMode::Monochrome;
    sent = SentFrame{};
    FreshHeadlessConsole();
    TestTerminal term;
    term.bce = caps.clearFillsAttribute;
    // The style each attribute's complete SGR gives, read by the same terminal.
    std::vector<TestTerminal::Style> styleOf(256);
    for (int a = 0; a < 256; ++a) {
      TestTerminal probe;
      probe.Feed(AttributeSgr(uint8_t(a), caps.colours));
      styleOf[size_t(a)] = probe.style;
    }
    unsigned seed = 12345u + unsigned(variant);
    auto next = [&seed](int n) {
      seed = seed * 1103515245u + 12345u;
      return int((seed >> 16) % unsigned(n));
    };
    for (int frame = 0; frame < 300; ++frame) {
      int changes = next(6);
      for (int c = 0; c < changes; ++c) {
        int y = next(25), x = next(80), len = 1 + next(next(3) == 0 ? 80 : 6);
        uint8_t attr = uint8_t(next(4) == 0 ? next(256) : (next(3) << 4) | next(16));
        uint8_t g = glyphs[next(sizeof glyphs)];
        for (int k = x; k < x + len && k < 80; ++k)
          ConsolePutCell(k + 1, y + 1, Cell{next(3) ? g : glyphs[next(sizeof glyphs)], attr});
      }
      if (next(40) == 0) {
        Console.attr = uint8_t(next(128));
        ConsoleClearScreen();
      }
      Console.cursorShape = next(3) ? CursorShape::Underline : CursorShape::Hidden;
      Console.cursorX = 1 + next(80);
      Console.cursorY = 1 + next(25);
      term.Feed(Frame());
      if (HasFatalFailure()) return;
      for (int y = 0; y < 25; ++y)
        for (int x = 0; x < 80; ++x) {
          const Cell& want = Console.cells[y][x];
          const TestTerminal::Style& style = styleOf[want.attr];
          const auto& got = term.cells[y][x];
          bool blank = want.ch == ' ' || want.ch == 0 || want.ch == 255;
          if (blank) {
            ASSERT_EQ(got.glyph, " ") << frame << " " << x + 1 << "," << y + 1;
            ASSERT_EQ(got.style.bg, style.bg) << frame << " " << x + 1 << "," << y + 1;
          } else {
            ASSERT_EQ(got.glyph, GlyphIn(want.ch, caps.charset)) << frame << " " << x + 1 << "," << y + 1;
            ASSERT_TRUE(got.style == style) << frame << " " << x + 1 << "," << y + 1;
          }
        }
      if (Console.cursorShape != CursorShape::Hidden) {
        ASSERT_EQ(term.x, Console.cursorX) << frame;
        ASSERT_EQ(term.y, Console.cursorY) << frame;
      }
    }
  }
}

// Rows are compared four cells at a time: a change in any column, also
// past the last whole group of a width that is not a multiple of four, goes
// out, and a row written with what it already shows sends nothing.
TEST_F(OutputTest, ChangesAtEveryColumnOfAnyWidthAreSent) {
  Console.cursorShape = CursorShape::Hidden;
  for (int columns : {80, 79, 61}) {
    Frame(columns, 25);
    for (int x : {1, 4, 5, columns - 1, columns}) {
      ConsolePutCell(x, 3, Cell{'Z', 0x07});
      EXPECT_NE(Frame(columns, 25).find('Z'), std::string::npos) << columns << " " << x;
      ConsolePutCell(x, 3, Cell{'Z', 0x07});
      EXPECT_EQ(Frame(columns, 25), "") << columns << " " << x;
      ConsolePutCell(x, 3, Cell{' ', 0x07});
      Frame(columns, 25);
    }
  }
}

TEST_F(OutputTest, NoControlByteEverReachesTheTerminal) {
  for (int i = 0; i < 256; ++i)
    ConsolePutCell(i % 80 + 1, i / 80 + 1, Cell{uint8_t(i), uint8_t(i)});
  std::string out = Frame();
  EXPECT_EQ(RawControls(out), 0);
  EXPECT_NE(out.find("☺"), std::string::npos);
}

TEST_F(OutputTest, CursorShapesAndVisibility) {
  caps.cursorStyle = true;
  Console.cursorX = 10;
  Console.cursorY = 4;
  Console.cursorShape = CursorShape::Block;
  EXPECT_EQ(Frame(), "\x1b[4;10H\x1b[2 q");  // already shown by the first frame
  Console.cursorShape = CursorShape::Hidden;
  EXPECT_EQ(Frame(), "\x1b[?25l");
  Console.cursorShape = CursorShape::Underline;
  EXPECT_EQ(Frame(), "\x1b[4 q\x1b[?25h");
  caps.cursorStyle = false;  // no DECSCUSR: the terminal's own cursor
  Console.cursorShape = CursorShape::Block;
  EXPECT_EQ(Frame(), "");
}

TEST_F(OutputTest, SmallTerminalShowsTheVisiblePartAndANotice) {
  WriteCodes("`%hello world");
  std::string out = Frame(60, 20);
  EXPECT_EQ(out.rfind("\x1b[0;37;40m\x1b[2J", 0), 0u);  // a new size starts from a clear screen
  EXPECT_NE(out.find("hello world"), std::string::npos);
  EXPECT_NE(out.find("\x1b[20H\x1b[0;7mTerminal 60 x 20 is too small: 80 x 25 needed"),
            std::string::npos);
  EXPECT_EQ(out.find("\x1b[21;"), std::string::npos);  // nothing beyond the terminal
  EXPECT_EQ(out.find("\x1b[?25h"), std::string::npos); // cursor hidden
  EXPECT_EQ(Frame(60, 20), "");
  // Back to full size: everything again.
  out = Frame(80, 25);
  EXPECT_EQ(out.rfind("\x1b[0;37;40m\x1b[2J", 0), 0u);
  EXPECT_EQ(out.find("too small"), std::string::npos);
  EXPECT_NE(out.find("\x1b[25H"), std::string::npos);
}

TEST_F(OutputTest, FirstFrameSendsOnlyNonBlankCellsWhereAClearFillsThem) {
  WriteCodes("`r1 x");
  Console.cursorShape = CursorShape::Hidden;
  SentFrame fresh;
  std::string full;
  RenderFrame(Console, caps, 80, 25, fresh, full);
  EXPECT_GT(full.size(), 2000u);  // every cell: the terminal's clear colour is unknown
  caps.clearFillsAttribute = true;
  SentFrame again;
  std::string out;
  RenderFrame(Console, caps, 80, 25, again, out);
  EXPECT_EQ(out, "\x1b[0;37;40m\x1b[2J\x1b[1H\x1b[44m x\x1b[?25l");
  caps.clearFillsAttribute = false;
  caps.colours = ColourMode::Monochrome;  // the normal attribute is the default one
  SentFrame mono;
  out.clear();
  RenderFrame(Console, caps, 80, 25, mono, out);
  EXPECT_EQ(out, "\x1b[0m\x1b[2J\x1b[1H\x1b[7m x\x1b[?25l");
}

TEST_F(OutputTest, ClosingLinesUpToTheLastUsedRow) {
  WriteCodes("`r1`%Title`r0");
  ConsoleGotoXY(1, 23);
  WriteCodes("  `0Saving changes.");
  EXPECT_EQ(ScreenAsLines(Console, nullptr),
            "Title\n" + std::string(21, '\n') + "  Saving changes.\n");
  ColourMode mode = ColourMode::Colour16;
  std::string coloured = ScreenAsLines(Console, &mode);
  EXPECT_EQ(coloured.rfind("\x1b[0;97;44mTitle\x1b[0m\n", 0), 0u);
  // The closing line sits on the terminal's own background.
  const std::string closing = "\n\x1b[0;97m  \x1b[0;92mSaving changes.\x1b[0m\n";
  EXPECT_EQ(coloured.substr(coloured.size() - closing.size()), closing);
}

}  // namespace
