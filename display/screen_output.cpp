#include "display/screen_output.h"

#include <cstring>

namespace {

// PC colour order is blue-green-red from bit 0; ANSI order is red-green-blue.
int AnsiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

void AppendNumber(std::string& out, int n) { out += std::to_string(n); }

void MoveTo(std::string& out, SentFrame& sent, int x, int y) {
  if (sent.cursorX == x && sent.cursorY == y) return;
  if (sent.cursorY == y) {
    // Same row: an absolute column move is shorter than a full position.
    out += "\x1b[";
    AppendNumber(out, x);
    out += 'G';
  } else {
    out += "\x1b[";
    AppendNumber(out, y);
    out += ';';
    AppendNumber(out, x);
    out += 'H';
  }
  sent.cursorX = x;
  sent.cursorY = y;
}

void SetAttr(std::string& out, SentFrame& sent, uint8_t attr, ColourMode mode) {
  if (sent.attr == attr) return;
  out += AttributeSgr(attr, mode);
  sent.attr = attr;
}

// Writes one glyph at the terminal cursor (which the caller has placed).
void PutGlyph(std::string& out, SentFrame& sent, uint8_t ch, int x, CharacterSet charset) {
  const char* glyph = GlyphIn(ch, charset);
  out += glyph;
  // Some terminals draw a few of the non-ASCII UTF-8 glyphs two columns
  // wide, and in column 80 the cursor position depends on the terminal's
  // margin rules; in both cases the next cell is reached by an absolute move.
  if ((glyph[0] != 0 && glyph[1] != 0) || x >= ScreenColumns)
    sent.cursorX = 0;
  else
    sent.cursorX = x + 1;
}

bool BlankGlyph(uint8_t ch) { return ch == ' ' || ch == 0 || ch == 255; }

// Two cells look the same on the terminal: blanks differ only by background
// (the foreground and blink of a space show nothing).
bool SameCell(const Cell& a, const Cell& b) {
  if (BlankGlyph(a.ch) && BlankGlyph(b.ch)) return (a.attr & 0x70) == (b.attr & 0x70);
  return a.ch == b.ch && a.attr == b.attr;
}

std::string SmallNotice(int columns, int rows) {
  std::string text = "Terminal " + std::to_string(columns) + " x " + std::to_string(rows) +
                     " is too small: 80 x 25 needed";
  if (int(text.size()) > columns) text.resize(size_t(columns > 0 ? columns : 0));
  return text;
}

// A cell that can go out as one byte without an SGR: an ASCII glyph in the
// attribute of the moment, or a blank on the same background.
bool OneByteCell(const Cell& c, int attr) {
  if (BlankGlyph(c.ch)) return attr >= 0 && (attr & 0x70) == (c.attr & 0x70);
  return c.ch > 32 && c.ch < 127 && c.attr == attr;
}

// An unchanged cell under the terminal cursor is rewritten when a changed
// cell follows within a few columns and every cell up to it is one byte:
// cheaper than the column move that skipping them would take.
bool CheaperToRewrite(const ConsoleState& console, const SentFrame& sent, int x, int y,
                      int shownColumns) {
  if (sent.cursorX != x || sent.cursorY != y) return false;
  constexpr int Reach = 4;  // a column move costs at least four bytes
  for (int k = x; k <= x + Reach && k <= shownColumns; ++k) {
    const Cell& want = console.cells[y - 1][k - 1];
    if (!SameCell(want, sent.cells[y - 1][k - 1])) return k > x;
    if (!OneByteCell(want, sent.attr)) return false;
  }
  return false;
}

bool BlankCell(const Cell& c) { return BlankGlyph(c.ch) && (c.attr & 0x70) == 0; }

}  // namespace

bool TerminalTooSmall(int columns, int rows) {
  return columns < ScreenColumns || rows < ScreenRows;
}

namespace {

// With terminalDefaults, background 0 is left at the terminal's default
// (the reset at the start of the sequence) and so is light grey on it.
std::string Sgr(uint8_t attr, ColourMode mode, bool terminalDefaults) {
  int fg = attr & 15, bg = (attr >> 4) & 7;
  bool blink = (attr & 0x80) != 0;
  bool defaultBackground = terminalDefaults && bg == 0;
  bool defaultForeground = defaultBackground && fg == 7;
  std::string s = "\x1b[0";
  switch (mode) {
    case ColourMode::Colour16:
      if (!defaultForeground) {
        s += ';';
        AppendNumber(s, (fg & 8 ? 90 : 30) + AnsiColour(fg & 7));
      }
      if (!defaultBackground) {
        s += ';';
        AppendNumber(s, 40 + AnsiColour(bg));
      }
      break;
    case ColourMode::Colour8:
      if (fg & 8) s += ";1";
      if (!defaultForeground) {
        s += ';';
        AppendNumber(s, 30 + AnsiColour(fg & 7));
      }
      if (!defaultBackground) {
        s += ';';
        AppendNumber(s, 40 + AnsiColour(bg));
      }
      break;
    case ColourMode::Monochrome:
      // As a monochrome adapter shows it: bright as bold, a background as
      // reverse video.
      if (fg & 8) s += ";1";
      if (bg != 0) s += ";7";
      break;
  }
  if (blink) s += ";5";
  s += 'm';
  return s;
}

}  // namespace

std::string AttributeSgr(uint8_t attr, ColourMode mode) { return Sgr(attr, mode, false); }

std::string StreamAttributeSgr(uint8_t attr, ColourMode mode) { return Sgr(attr, mode, true); }

void RenderFrame(const ConsoleState& console, const OutputCapabilities& caps, int columns,
                 int rows, SentFrame& sent, std::string& out) {
  if (columns < 1) columns = 1;
  if (rows < 1) rows = 1;
  if (sent.valid && (sent.columns != columns || sent.rows != rows)) sent.valid = false;
  if (!sent.valid) {
    // Where a clear fills the screen with the background of the moment (or
    // on a monochrome screen, whose normal attribute is the default) the
    // cleared terminal holds light grey spaces on black, and only other
    // cells need sending; elsewhere every cell is sent.
    out += AttributeSgr(0x07, caps.colours);
    out += "\x1b[2J";
    sent.attr = 0x07;
    sent.cursorX = sent.cursorY = 0;
    sent.notice.clear();
    sent.columns = columns;
    sent.rows = rows;
    if (caps.clearFillsAttribute || caps.colours == ColourMode::Monochrome) {
      for (auto& row : sent.cells)
        for (Cell& c : row) c = Cell{' ', 0x07};
      sent.valid = true;
    }
  }
  bool drawAll = !sent.valid;
  bool small = TerminalTooSmall(columns, rows);
  int shownRows = small ? (rows - 1 < ScreenRows ? rows - 1 : ScreenRows) : ScreenRows;
  int shownColumns = columns < ScreenColumns ? columns : ScreenColumns;

  for (int y = 1; y <= shownRows; ++y) {
    for (int x = 1; x <= shownColumns; ++x) {
      const Cell& want = console.cells[y - 1][x - 1];
      Cell& have = sent.cells[y - 1][x - 1];
      if (!drawAll && SameCell(want, have) && !CheaperToRewrite(console, sent, x, y, shownColumns))
        continue;
      MoveTo(out, sent, x, y);
      // A blank needs only the right background.
      if (!BlankGlyph(want.ch) || sent.attr < 0 || (sent.attr & 0x70) != (want.attr & 0x70))
        SetAttr(out, sent, want.attr, caps.colours);
      PutGlyph(out, sent, BlankGlyph(want.ch) ? uint8_t(' ') : want.ch, x, caps.charset);
      have = want;
    }
  }

  if (small) {
    std::string notice = SmallNotice(columns, rows);
    if (drawAll || notice != sent.notice) {
      MoveTo(out, sent, 1, shownRows + 1);
      out += "\x1b[0;7m";
      out += notice;
      sent.attr = -1;
      sent.cursorX = 0;
      sent.notice = notice;
    }
  }
  sent.valid = true;

  // The cursor: hidden while the program hides it or the screen does not fit.
  bool wantVisible = console.cursorShape != CursorShape::Hidden && !small;
  if (wantVisible) {
    MoveTo(out, sent, console.cursorX, console.cursorY);
    int shape = console.cursorShape == CursorShape::Block ? 2 : 4;
    if (caps.cursorStyle && sent.cursorShape != shape) {
      out += shape == 2 ? "\x1b[2 q" : "\x1b[4 q";
      sent.cursorShape = shape;
    }
  }
  if (caps.cursorVisibility && sent.cursorVisible != int(wantVisible)) {
    out += wantVisible ? "\x1b[?25h" : "\x1b[?25l";
    sent.cursorVisible = int(wantVisible);
  }
}

std::string ScreenAsLines(const ConsoleState& console, const ColourMode* mode,
                          CharacterSet charset) {
  int last = 0;
  for (int y = 1; y <= ScreenRows; ++y)
    for (int x = 1; x <= ScreenColumns; ++x)
      if (!BlankCell(console.cells[y - 1][x - 1])) last = y;
  std::string out;
  for (int y = 1; y <= last; ++y) {
    int end = ScreenColumns;
    while (end > 0 && BlankCell(console.cells[y - 1][end - 1])) --end;
    int attr = -1;
    for (int x = 1; x <= end; ++x) {
      const Cell& c = console.cells[y - 1][x - 1];
      if (mode && c.attr != attr) {
        out += StreamAttributeSgr(c.attr, *mode);
        attr = c.attr;
      }
      out += GlyphIn(c.ch, charset);
    }
    if (mode && attr != -1) out += "\x1b[0m";
    out += "\n";
  }
  return out;
}
