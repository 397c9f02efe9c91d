// The console's cells and the operations on them, and how the backends show
// them: the stream as each character is written, the terminal in frames
// (before every key wait and pause, and at most about 60 a second during
// long output).

#include "display/console.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "display/backend_state.h"
#include "display/screen_output.h"
#include "platform/clock.h"
#include "platform/terminal.h"

ConsoleState Console;
BackendState Backend;

namespace {

void FillCells(int left, int top, int right, int bottom) {
  MarkRowsChanged(top, bottom);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) Console.cells[y - 1][x - 1] = Cell{' ', Console.attr};
}

}  // namespace

void ResetCells() {
  Console.windowLeft = 1;
  Console.windowTop = 1;
  Console.windowRight = ScreenColumns;
  Console.windowBottom = ScreenRows;
  Console.attr = 0x07;
  FillCells(1, 1, ScreenColumns, ScreenRows);
  Console.cursorX = 1;
  Console.cursorY = 1;
  Console.cursorShape = CursorShape::Underline;
  Console.bells = 0;
}

void StreamOut(const char* s) {
  StreamWrite(s, std::char_traits<char>::length(s));
}

// Stream backend: a visible character goes out as its glyph, in colour on
// a terminal.
void StreamGlyph(uint8_t ch) {
  if (Backend.streamColour && Backend.streamAttr != Console.attr) {
    std::string sgr = StreamAttributeSgr(Console.attr, Backend.streamMode);
    StreamWrite(sgr.data(), sgr.size());
    Backend.streamAttr = Console.attr;
  }
  StreamOut(GlyphIn(ch, Backend.charset));
}

void StreamNewLine() {
  // Colours end with the line: a terminal that scrolls fills the new line
  // with the background of the moment.
  if (Backend.streamColour && Backend.streamAttr != -1) {
    StreamOut("\x1b[0m");
    Backend.streamAttr = -1;
  }
  StreamOut("\n");
}

namespace {

// The rows move in bulk: one move for a window as wide as the screen (its
// rows lie end to end), one a row for a narrower one.
void ScrollWindowUp() {
  const int top = Console.windowTop, bottom = Console.windowBottom;
  const int left = Console.windowLeft, width = Console.windowRight - left + 1;
  MarkRowsChanged(top, bottom);
  if (width == ScreenColumns) {
    std::memmove(Console.cells[top - 1], Console.cells[top],
                 sizeof(Console.cells[0]) * size_t(bottom - top));
  } else {
    for (int y = top; y < bottom; ++y)
      std::memmove(&Console.cells[y - 1][left - 1], &Console.cells[y][left - 1],
                   sizeof(Cell) * size_t(width));
  }
  FillCells(Console.windowLeft, Console.windowBottom, Console.windowRight, Console.windowBottom);
}

void LineFeed() {
  if (Console.cursorY < Console.windowBottom)
    ++Console.cursorY;
  else
    ScrollWindowUp();
}

}  // namespace

void ConsoleWriteChar(uint8_t ch) {
  switch (ch) {
    case 7:
      // The beep: the terminal's bell, rung once per frame however many BEL
      // characters the frame holds; a redirected stream stays clean text.
      ++Console.bells;
      if (Console.backend == ConsoleBackend::Stream && Backend.streamTerminal) StreamOut("\a");
      return;
    case 8:
      if (Console.cursorX > Console.windowLeft) --Console.cursorX;
      return;
    case 13:
      Console.cursorX = Console.windowLeft;
      return;
    case 10:
      LineFeed();
      if (Console.backend == ConsoleBackend::Stream) StreamNewLine();
      return;
    default:
      break;
  }
  Console.cells[Console.cursorY - 1][Console.cursorX - 1] = Cell{ch, Console.attr};
  Console.changedRows |= 1u << (Console.cursorY - 1);
  // A program that is still writing is not stuck waiting for a key.
  Backend.idlePolls = 0;
  if (Console.backend == ConsoleBackend::Stream) StreamGlyph(ch);
  if (++Console.cursorX > Console.windowRight) {
    Console.cursorX = Console.windowLeft;
    LineFeed();
    if (Console.backend == ConsoleBackend::Stream) StreamNewLine();
  }
  FramePresentIfDue();
}

void ConsoleWriteGlyphs(const uint8_t* text, size_t count) {
  if (Console.backend == ConsoleBackend::Stream) {
    for (size_t i = 0; i < count; ++i) ConsoleWriteChar(text[i]);
    return;
  }
  Backend.idlePolls = 0;
  while (count > 0) {
    size_t room = size_t(Console.windowRight - Console.cursorX + 1);
    size_t n = count < room ? count : room;
    Cell* row = &Console.cells[Console.cursorY - 1][Console.cursorX - 1];
    Console.changedRows |= 1u << (Console.cursorY - 1);
    for (size_t i = 0; i < n; ++i) row[i] = Cell{text[i], Console.attr};
    text += n;
    count -= n;
    Console.cursorX += int(n);
    if (Console.cursorX > Console.windowRight) {
      Console.cursorX = Console.windowLeft;
      LineFeed();
    }
    Backend.writesSinceCheck += unsigned(n) - 1;
    FramePresentIfDue();
  }
}

void MarkRowsChanged(int top, int bottom) {
  if (top < 1) top = 1;
  if (bottom > ScreenRows) bottom = ScreenRows;
  if (top > bottom) return;
  // Bits top - 1 .. bottom - 1 (a scroll marks its window at every line).
  Console.changedRows |= ((1u << bottom) - 1) & ~((1u << (top - 1)) - 1);
}

void ConsolePutCell(int column, int row, Cell cell) {
  if (column < 1 || column > ScreenColumns || row < 1 || row > ScreenRows) return;
  Console.cells[row - 1][column - 1] = cell;
  Console.changedRows |= 1u << (row - 1);
}

void ConsoleWriteText(std::string_view text) {
  for (char c : text) ConsoleWriteChar(uint8_t(c));
}

void ConsoleLineEnd() {
  ConsoleWriteChar(13);
  ConsoleWriteChar(10);
}

void ConsoleStartCleanLine() {
  SetForeground(7);
  SetBackground(0);
  if (Console.backend == ConsoleBackend::Stream) {
    if (Console.cursorX != Console.windowLeft) ConsoleLineEnd();
    return;
  }
  int last = Console.windowTop - 1;
  for (int y = Console.windowTop; y <= Console.windowBottom; ++y) {
    for (int x = Console.windowLeft; x <= Console.windowRight; ++x) {
      const Cell c = Console.cells[y - 1][x - 1];
      const bool blank = (c.ch == ' ' || c.ch == 0 || c.ch == 0xFF) && (c.attr & 0x70) == 0;
      if (!blank) {
        last = y;
        break;
      }
    }
  }
  // Never above where the output stands: the lines go on downwards.
  const int from = Console.cursorX == Console.windowLeft ? Console.cursorY : Console.cursorY + 1;
  const int row = std::max(from, last + 1);
  if (row <= Console.windowBottom) {
    Console.cursorX = Console.windowLeft;
    Console.cursorY = row;
  } else {
    Console.cursorX = Console.windowLeft;
    Console.cursorY = Console.windowBottom;
    ConsoleLineEnd();  // the window scrolls up one row
  }
}

void ConsoleClearScreen() {
  FillCells(Console.windowLeft, Console.windowTop, Console.windowRight, Console.windowBottom);
  Console.cursorX = Console.windowLeft;
  Console.cursorY = Console.windowTop;
  FramePresentIfDue();
}

void ConsoleClearToEndOfLine() {
  FillCells(Console.cursorX, Console.cursorY, Console.windowRight, Console.cursorY);
}

void ConsoleGotoXY(int column, int row) {
  int x = Console.windowLeft + column - 1;
  int y = Console.windowTop + row - 1;
  if (column < 1 || row < 1 || x > Console.windowRight || y > Console.windowBottom) return;
  Console.cursorX = x;
  Console.cursorY = y;
}

int ConsoleWhereX() { return Console.cursorX - Console.windowLeft + 1; }
int ConsoleWhereY() { return Console.cursorY - Console.windowTop + 1; }

void ConsoleSetWindow(int left, int top, int right, int bottom) {
  if (left < 1 || top < 1 || right > ScreenColumns || bottom > ScreenRows || left > right ||
      top > bottom)
    return;
  Console.windowLeft = left;
  Console.windowTop = top;
  Console.windowRight = right;
  Console.windowBottom = bottom;
  Console.cursorX = left;
  Console.cursorY = top;
}

void SetForeground(int v) {
  v &= 0xFF;
  if (v > 15)
    Console.attr = uint8_t((Console.attr & 0x70) | (v % 16) | 0x80);
  else
    Console.attr = uint8_t((Console.attr & 0x70) | v);
}

void SetBackground(int v) {
  int b = ((v % 8) + 8) % 8;
  Console.attr = uint8_t((Console.attr & 0x8F) | (b << 4));
}

void ConsoleSetCursorShape(CursorShape shape) { Console.cursorShape = shape; }

std::string ScreenRowText(int row) {
  std::string text;
  if (row < 1 || row > ScreenRows) return text;
  for (int x = 0; x < ScreenColumns; ++x) text += Cp437Glyph(Console.cells[row - 1][x].ch);
  return text;
}

std::string ScreenDump() {
  static const char Hex[] = "0123456789ABCDEF";
  std::string dump;
  for (int y = 1; y <= ScreenRows; ++y) dump += ScreenRowText(y) + "\n";
  for (int y = 0; y < ScreenRows; ++y) {
    for (int x = 0; x < ScreenColumns; ++x) {
      uint8_t a = Console.cells[y][x].attr;
      dump += Hex[a >> 4];
      dump += Hex[a & 15];
    }
    dump += "\n";
  }
  dump += "cursor " + std::to_string(Console.cursorX) + " " + std::to_string(Console.cursorY) +
          "\n";
  return dump;
}

int64_t SinceFrameStart(int64_t now) {
  if (Backend.frameStart == NotStamped) Backend.frameStart = now;
  return now - Backend.frameStart;
}

void FramePresentIfDue() {
  if (Console.backend != ConsoleBackend::Terminal) return;
  // Reading the clock for every character would cost more than the write.
  if (++Backend.writesSinceCheck < 256) return;
  Backend.writesSinceCheck = 0;
  if (SinceFrameStart(MonotonicMilliseconds()) >= FrameIntervalMs) ConsolePresent();
}

// Before every pause: the screen as it stands is seen during the wait.
void PresentBeforePause() {
  if (Console.backend == ConsoleBackend::Terminal) ConsolePresent();
  if (Console.backend == ConsoleBackend::Stream) StreamFlush();
}

void ConsolePause(int ms) {
  if (Console.backend == ConsoleBackend::Terminal) ConsolePresent();
  if (Console.backend == ConsoleBackend::Stream) StreamFlush();
  SleepMilliseconds(ms);
}

void ConsolePresent() {
  if (Console.backend != ConsoleBackend::Terminal || Backend.stopped || Backend.suspended) return;
  if (TerminalTakeResize()) {
    Backend.sent.valid = false;
    Backend.sizeKnown = false;
  }
  if (TerminalTakeRedraw()) {
    // Taken back after a stop or a child program: the screen was cleared,
    // and a sequence the decoder held belongs to what came before.
    ForgetSentFrame(Backend.sent);
    Backend.decoder = KeyDecoder{};
    Backend.decoder.charset = Backend.charset;
    Backend.sizeKnown = false;
  }
  // The size is asked at the start and after each change (SIGWINCH, or the
  // terminal taken back), not at every frame.
  if (!Backend.sizeKnown) {
    Backend.sizeKnown = TerminalGetSize(Backend.columns, Backend.rows);
    if (!Backend.sizeKnown) {
      Backend.columns = ScreenColumns;
      Backend.rows = ScreenRows;
    }
  }
  std::string& out = Backend.out;
  out.clear();
  // The widths of the control-range glyphs are asked once, before the
  // first frame, whose clear covers the probe.
  if (Backend.glyphProbe == 0 && !Backend.sent.valid &&
      Backend.output.charset == CharacterSet::Utf8) {
    out += GlyphWidthProbe();
    Backend.glyphProbe = 1;
  }
  RenderFrame(Console, Backend.output, Backend.columns, Backend.rows, Backend.sent, out);
  if (Console.bells != Backend.bellsRung) {
    out += '\a';
    Backend.bellsRung = Console.bells;
  }
  if (!out.empty()) TerminalWrite(out.data(), out.size());
  Backend.frameStart = NotStamped;
  Backend.writesSinceCheck = 0;
}

void ConsoleEndOfText() {
  if (Console.backend == ConsoleBackend::Stream) StreamFlush();
}
