#include "display/screen_output.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/sgr.h"

namespace {

void Put(std::string& out, const char* s) { out += s; }

int Digits(int n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

// CUF, CUB, CUU, CUD or ECH by n (n = 1 needs no number).
void RelativeMove(std::string& out, int n, char final) {
  out += '\x1b';
  out += '[';
  if (n != 1) AppendNumber(out, n);
  out += final;
}

int RelativeCost(int n) { return n == 1 ? 3 : 3 + Digits(n); }

// The cheapest cursor move by escape sequence (no raw CR, LF or BS reaches
// the terminal): a full position, or the rows by CUU/CUD (or none) and then
// the column by CHA or CUF/CUB (or none), whichever is shorter (the steps
// on a tie); x or y of 0 in `sent` is a position not known.
void MoveTo(std::string& out, SentFrame& sent, int x, int y) {
  const int fromX = sent.cursorX, fromY = sent.cursorY;
  if (fromX == x && fromY == y) return;
  sent.cursorX = x;
  sent.cursorY = y;
  const int dy = fromY > y ? fromY - y : y - fromY;
  const int dx = fromX > x ? fromX - x : x - fromX;
  // Column 1 needs no column in a full position.
  const int full = 3 + Digits(y) + (x == 1 ? 0 : 1 + Digits(x));
  // A column move: none, relative from a known column, or CHA.
  const bool relativeColumn = fromX != 0 && dx != 0 && RelativeCost(dx) < 3 + Digits(x);
  const int columnCost = dx == 0 ? 0 : relativeColumn ? RelativeCost(dx) : 3 + Digits(x);
  if (fromY == 0 || (dy == 0 ? 0 : RelativeCost(dy)) + columnCost > full) {
    out += '\x1b';
    out += '[';
    AppendNumber(out, y);
    if (x != 1) {
      out += ';';
      AppendNumber(out, x);
    }
    out += 'H';
    return;
  }
  if (dy != 0) RelativeMove(out, dy, fromY > y ? 'A' : 'B');
  if (dx == 0) return;
  if (relativeColumn) {
    RelativeMove(out, dx, fromX > x ? 'D' : 'C');
  } else {
    out += '\x1b';
    out += '[';
    AppendNumber(out, x);
    out += 'G';
  }
}

// A glyph after which the terminal's cursor column is not known: the PC
// symbols of the control range (smileys, card suits, arrows, the house) have
// emoji forms that some terminals draw two columns wide, so the next cell is
// reached by a column move. Box lines, blocks, letters and signs are one
// column on every terminal outside the East Asian wide setting. A terminal
// that answered the glyph probe with one column for each needs no moves.
bool ControlGlyph(uint8_t ch) { return ch != 0 && (ch < 0x20 || ch == 0x7F); }

bool WidthUncertain(uint8_t ch, const OutputCapabilities& caps) {
  return caps.charset == CharacterSet::Utf8 && !caps.controlGlyphsNarrow && ControlGlyph(ch);
}

// Writes one glyph at the terminal cursor (which the caller has placed).
void PutGlyph(std::string& out, SentFrame& sent, uint8_t ch, int x, int lastColumn,
              const OutputCapabilities& caps) {
  Put(out, GlyphIn(ch, caps.charset));
  // In the last column the cursor position depends on the terminal's margin
  // rules.
  if (WidthUncertain(ch, caps) || x >= lastColumn)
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
// cheaper than the relative move that skipping them would take (three bytes
// for one column, four for up to nine).
bool CheaperToRewrite(const Cell* want, const Cell* have, const SentFrame& sent, int x, int y,
                      int shownColumns) {
  if (sent.cursorX != x || sent.cursorY != y) return false;
  constexpr int Reach = 3;
  for (int k = x; k <= x + Reach && k <= shownColumns; ++k) {
    if (!SameCell(want[k - 1], have[k - 1])) return k > x;
    if (!OneByteCell(want[k - 1], sent.attr)) return false;
  }
  return false;
}

// Cells go four at a time (8 bytes) through the compares of a row.
constexpr int CellsPerWord = int(sizeof(uint64_t) / sizeof(Cell));
static_assert(sizeof(Cell) == 2, "a cell is its character and attribute bytes");

bool SameWord(const Cell* a, const Cell* b) {
  uint64_t x, y;
  std::memcpy(&x, a, sizeof x);
  std::memcpy(&y, b, sizeof y);
  return x == y;
}

bool SameBytes(const Cell& a, const Cell& b) { return a.ch == b.ch && a.attr == b.attr; }

// The first and the last column (1-based) of the first `columns` cells
// whose bytes differ; 0 when none does.
int FirstDifference(const Cell* a, const Cell* b, int columns) {
  int k = 0;
  while (k + CellsPerWord <= columns && SameWord(a + k, b + k)) k += CellsPerWord;
  for (; k < columns; ++k)
    if (!SameBytes(a[k], b[k])) return k + 1;
  return 0;
}

int LastDifference(const Cell* a, const Cell* b, int columns) {
  int k = columns;
  while (k - CellsPerWord >= 0 && SameWord(a + k - CellsPerWord, b + k - CellsPerWord))
    k -= CellsPerWord;
  for (; k > 0; --k)
    if (!SameBytes(a[k - 1], b[k - 1])) return k;
  return 0;
}

// Draws the cells of row y that differ from what the terminal shows (all of
// them with drawAll). A run of blanks on one background may go out as one
// erase where the terminal's erase fills the background of the moment: to
// the end of the line (EL) or a count of cells (ECH).
void RenderRow(const ConsoleState& console, const OutputCapabilities& caps, int y,
               int shownColumns, bool eraseToEnd, bool drawAll, SentFrame& sent,
               std::string& out) {
  const Cell* want = console.cells[y - 1];
  Cell* have = sent.cells[y - 1];
  const bool canErase = caps.clearFillsAttribute && caps.colours != ColourMode::Monochrome;
  // Only the columns from the first to the last cell whose bytes differ
  // can need sending.
  int x = 1, last = shownColumns;
  if (!drawAll) {
    x = FirstDifference(want, have, shownColumns);
    if (x == 0) return;
    last = LastDifference(want, have, shownColumns);
  }
  while (x <= last) {
    const Cell& w = want[x - 1];
    if (!drawAll && SameCell(w, have[x - 1]) &&
        !CheaperToRewrite(want, have, sent, x, y, shownColumns)) {
      // A blank that differs only in what it does not show is taken as
      // sent, so that the row compares equal as a whole next time.
      have[x - 1] = w;
      ++x;
      continue;
    }
    if (canErase && BlankGlyph(w.ch)) {
      // The run of blanks on this background, and the last cell of it
      // that differs.
      int end = x, lastChanged = x;
      while (end <= shownColumns && BlankGlyph(want[end - 1].ch) &&
             (want[end - 1].attr & 0x70) == (w.attr & 0x70)) {
        if (drawAll || !SameCell(want[end - 1], have[end - 1])) lastChanged = end;
        ++end;
      }
      const int length = end - x;
      const bool toEnd = end > shownColumns && eraseToEnd;
      // Spaces cost a byte a cell up to the last changed one; an erase its
      // sequence, and unless it reaches the end a move on from its start.
      const int spaces = lastChanged - x + 1;
      const int erase = toEnd ? 3 : caps.eraseCharacters ? RelativeCost(length) + 3 : 1 << 20;
      if (erase < spaces) {
        MoveTo(out, sent, x, y);
        if (sent.attr < 0 || (sent.attr & 0x70) != (w.attr & 0x70))
          SetAttr(out, sent, w.attr, caps.colours);
        if (toEnd) {
          Put(out, "\x1b[K");
        } else {
          RelativeMove(out, length, 'X');
        }
        for (int k = x; k < end; ++k) have[k - 1] = want[k - 1];
        x = end;
        continue;
      }
    }
    MoveTo(out, sent, x, y);
    // A blank needs only the right background.
    if (!BlankGlyph(w.ch) || sent.attr < 0 || (sent.attr & 0x70) != (w.attr & 0x70))
      SetAttr(out, sent, w.attr, caps.colours);
    PutGlyph(out, sent, BlankGlyph(w.ch) ? uint8_t(' ') : w.ch, x, shownColumns, caps);
    have[x - 1] = w;
    ++x;
  }
}

bool BlankCell(const Cell& c) { return BlankGlyph(c.ch) && (c.attr & 0x70) == 0; }

#ifndef NDEBUG
// A row that differs from the terminal without its mark was written past
// the console's functions: the terminal would go on showing the old row.
void CheckUnchangedRows(const ConsoleState& console, const SentFrame& sent, uint32_t changed,
                        int shownRows, int shownColumns) {
  if (!sent.valid) return;
  for (int y = 1; y <= shownRows; ++y) {
    if ((changed & (1u << (y - 1))) ||
        std::memcmp(console.cells[y - 1], sent.cells[y - 1],
                    sizeof(Cell) * size_t(shownColumns)) == 0)
      continue;
    std::fprintf(stderr, "console row %d was written without marking it changed\n", y);
    std::abort();
  }
}
#endif

}  // namespace

bool TerminalTooSmall(int columns, int rows) {
  return columns < ScreenColumns || rows < ScreenRows;
}

namespace {
constexpr int ProbeGlyphs = 32;  // 01h to 1Fh and 7Fh
}

std::string GlyphWidthProbe() {
  std::string probe = "\x1b[H";
  for (int ch = 1; ch < 0x80; ++ch)
    if (ControlGlyph(uint8_t(ch))) probe += GlyphIn(uint8_t(ch), CharacterSet::Utf8);
  probe += "\x1b[6n";
  return probe;
}

bool GlyphProbeSaysNarrow(int row, int column) { return row == 1 && column == ProbeGlyphs + 1; }

void ForgetSentFrame(SentFrame& sent) {
  sent.valid = false;
  sent.columns = sent.rows = 0;
  sent.notice.clear();
  sent.cursorX = sent.cursorY = 0;
  sent.attr = -1;
  sent.cursorVisible = -1;
  sent.cursorShape = -1;
}

namespace {

// A screen not known yet starts from a clear. Where a clear fills the
// screen with the background of the moment (or on a monochrome screen,
// whose normal attribute is the default) the cleared terminal holds light
// grey spaces on black, and only other cells need sending; elsewhere every
// cell is sent.
void StartFullFrame(const OutputCapabilities& caps, int columns, int rows,
                                      SentFrame& sent, std::string& out) {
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

// A clear from a known frame: the attribute the cleared cells take, then the
// clear; every cell is known afterwards where the clear fills the
// background, and none elsewhere.
void StartClearedFrame(const OutputCapabilities& caps, SentFrame& sent, std::string& out) {
  SetAttr(out, sent, 0x07, caps.colours);
  Put(out, "\x1b[2J");
  sent.notice.clear();
  if (caps.clearFillsAttribute || caps.colours == ColourMode::Monochrome) {
    for (auto& row : sent.cells)
      for (Cell& c : row) c = Cell{' ', 0x07};
  } else {
    sent.valid = false;
  }
}

// The rows marked in `changed` (of those shown), top to bottom. A row
// written to but the same as the terminal shows it is passed over by the
// compare of its first and last differing cells.
void RenderRows(const ConsoleState& console, const OutputCapabilities& caps, uint32_t changed,
                int shownRows, int shownColumns, bool eraseToEnd, bool drawAll, SentFrame& sent,
                std::string& out) {
  for (uint32_t rowsLeft = changed; rowsLeft != 0; rowsLeft &= rowsLeft - 1) {
    const int y = std::countr_zero(rowsLeft) + 1;
    if (y > shownRows) break;
    RenderRow(console, caps, y, shownColumns, eraseToEnd, drawAll, sent, out);
  }
}

// From this many changed rows on, a frame is also worked out from a clear.
constexpr int ClearWorthRows = ScreenRows / 2;
// The frame from a clear, beside the one sent (not on the stack: the cells
// of a frame).
SentFrame ClearedFrame;
std::string ClearedBytes;

// The notice on the last row of a terminal too small for the screen.
void DrawSmallNotice(std::string& out, int columns, int rows, int shownRows,
                                       bool drawAll, SentFrame& sent) {
  std::string notice = SmallNotice(columns, rows);
  if (!drawAll && notice == sent.notice) return;
  MoveTo(out, sent, 1, shownRows + 1);
  Put(out, "\x1b[0;7m");
  Put(out, notice.c_str());
  sent.attr = -1;
  sent.cursorX = 0;
  sent.notice = notice;
}

}  // namespace

void RenderFrame(ConsoleState& console, const OutputCapabilities& caps, int columns, int rows,
                 SentFrame& sent, std::string& out) {
  if (columns < 1) columns = 1;
  if (rows < 1) rows = 1;
  if (sent.valid && (sent.columns != columns || sent.rows != rows)) sent.valid = false;
  // Rows not written since the last frame are as the terminal shows them;
  // on a screen not known yet every row is looked at.
  const uint32_t changed = sent.valid ? console.changedRows : AllRows;
  if (!sent.valid) StartFullFrame(caps, columns, rows, sent, out);
  bool drawAll = !sent.valid;
  bool small = TerminalTooSmall(columns, rows);
  int shownRows = small ? (rows - 1 < ScreenRows ? rows - 1 : ScreenRows) : ScreenRows;
  int shownColumns = columns < ScreenColumns ? columns : ScreenColumns;

#ifndef NDEBUG
  CheckUnchangedRows(console, sent, changed, shownRows, shownColumns);
#endif
  const bool eraseToEnd = columns <= ScreenColumns;
  if (!drawAll && std::popcount(changed) >= ClearWorthRows) {
    // A frame that changes most rows (a switch of screens): the rows as
    // they differ, or a clear and the cells that are not blank, whichever
    // comes to fewer bytes.
    ClearedFrame = sent;
    ClearedBytes.clear();
    const size_t mark = out.size();
    RenderRows(console, caps, changed, shownRows, shownColumns, eraseToEnd, false, sent, out);
    StartClearedFrame(caps, ClearedFrame, ClearedBytes);
    RenderRows(console, caps, AllRows, shownRows, shownColumns, eraseToEnd, !ClearedFrame.valid,
               ClearedFrame, ClearedBytes);
    if (ClearedBytes.size() < out.size() - mark) {
      out.resize(mark);
      out += ClearedBytes;
      sent = ClearedFrame;
      drawAll = true;  // the notice went with the clear
    }
  } else {
    RenderRows(console, caps, changed, shownRows, shownColumns, eraseToEnd, drawAll, sent, out);
  }
  // Rows the terminal is too small to show are drawn in full once it is
  // large enough: a new size starts from a clear screen.
  console.changedRows = 0;

  if (small) DrawSmallNotice(out, columns, rows, shownRows, drawAll, sent);
  sent.valid = true;

  // The cursor: hidden while the program hides it or the screen does not fit.
  bool wantVisible = console.cursorShape != CursorShape::Hidden && !small;
  if (wantVisible) {
    MoveTo(out, sent, console.cursorX, console.cursorY);
    int shape = console.cursorShape == CursorShape::Block ? 2 : 4;
    if (caps.cursorStyle && sent.cursorShape != shape) {
      Put(out, shape == 2 ? "\x1b[2 q" : "\x1b[4 q");
      sent.cursorShape = shape;
    }
  }
  if (caps.cursorVisibility && sent.cursorVisible != int(wantVisible)) {
    Put(out, wantVisible ? "\x1b[?25h" : "\x1b[?25l");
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
