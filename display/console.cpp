#include "display/console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/keys.h"
#include "display/screen_output.h"
#include "platform/child.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/exit.h"
#include "platform/program.h"
#include "platform/terminal.h"

ConsoleState Console;

namespace {

constexpr int HeadlessExitCode = 86;
constexpr int FrameIntervalMs = 16;  // at most about 60 frames a second
constexpr int KeyPollIntervalMs = 3;
constexpr int64_t NotStamped = INT64_MIN;
// A headless program that asks this often in a row whether a key is waiting,
// with none in the script, is waiting for one that will never come.
constexpr unsigned HeadlessIdlePollLimit = 20000000;
// Every form leaves on a hang-up after reading it a few times; a loop that
// has read it this often ignores it and would spin for ever on a machine
// whose sysop has gone. (A wait that sleeps between its reads, such as one
// for a held file, takes days to get here.)
constexpr unsigned HangUpReadLimit = 1000000;

// Everything the backends keep beside the cells.
struct BackendState {
  bool started = false;
  bool stopped = false;
  std::string keys;      // decoded PC key codes waiting to be read
  size_t keyRead = 0;    // index of the next one
  unsigned idlePolls = 0;  // KeyPressed answers "no" in a row (headless)
  bool scanNext = false;   // the last key read was 0: the next is its scan code
  bool pasting = false;     // the keys being read lie inside a paste
  bool pasteTaken = false;  // the reader takes pasted text (SetPasteTaken)
  // terminal
  OutputCapabilities output;
  bool alternateScreen = true;
  bool suspended = false;
  bool sizeKnown = false;  // columns and rows hold the terminal's size
  int columns = ScreenColumns, rows = ScreenRows;
  unsigned bellsRung = 0;  // Console.bells when the terminal last beeped
  KeyDecoder decoder;
  // The glyph probe: 0 not sent, 1 sent (asked once, before the first
  // frame), 2 answered or given up (a later report changes nothing).
  int glyphProbe = 0;
  // The frame clock: when the last frame went out or the last key was
  // taken. It is stamped at the first look after either (NotStamped until
  // then), so that a key whose answer is drawn at once asks no clock.
  int64_t frameStart = NotStamped;
  int64_t lastPoll = -1000;
  std::string out;  // the bytes of a frame; kept, so a frame allocates nothing
  unsigned writesSinceCheck = 0;
  // stream
  bool streamTerminal = false;  // standard output is a terminal: it may beep
  bool streamColour = false;  // SGR only on a terminal that has colours
  ColourMode streamMode = ColourMode::Colour16;
  int streamAttr = -1;
  CharacterSet charset = CharacterSet::Utf8;  // of the terminal or the stream
  // hang-up
  bool hangUp = false;          // set by a key script or SetHangUpPending
  bool hangUpScanNext = false;  // the raw read gave the 0 of the hang-up
  unsigned hangUpReads = 0;     // key reads that returned it
  // Last, so that the fields above share a few cache lines: a key touches
  // most of them.
  SentFrame sent;
};
BackendState Backend;

// The test hook at key waits; kept apart from the backend state so that a
// console started afresh inside a test keeps it.
KeyWaitHook WaitHook = nullptr;
void* WaitHookContext = nullptr;

// The character set: the command line's --cp437 (set before the console
// starts) over VALE_CHARSET and the locale.
CharacterSet ConsoleCharset(CharacterSet fromLocale) {
  return CommandLineConsole.cp437 ? CharacterSet::Cp437 : fromLocale;
}

void FillCells(int left, int top, int right, int bottom) {
  MarkRowsChanged(top, bottom);
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) Console.cells[y - 1][x - 1] = Cell{' ', Console.attr};
}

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

int64_t SinceFrameStart(int64_t now) {
  if (Backend.frameStart == NotStamped) Backend.frameStart = now;
  return now - Backend.frameStart;
}

void FramePresentIfDue() {
  if (Console.backend != ConsoleBackend::Terminal) return;
  // Reading the clock for every character would cost more than the write.
  if (++Backend.writesSinceCheck < 256) return;
  Backend.writesSinceCheck = 0;
  if (SinceFrameStart(TerminalMillis()) >= FrameIntervalMs) ConsolePresent();
}

void QueueDecodedBytes(const uint8_t* bytes, int count) {
  if (Backend.keyRead == Backend.keys.size()) {
    Backend.keys.clear();
    Backend.keyRead = 0;
  }
  // The clock is asked only while a sequence is open: a key that arrives
  // whole needs no time. One left open by these bytes began with them.
  KeyDecoder& decoder = Backend.decoder;
  const bool open = decoder.pendingCount > 0;
  DecodeKeyBytes(decoder, bytes, size_t(count), open ? TerminalMillis() : 0, Backend.keys);
  if (!open && decoder.pendingCount > 0) decoder.pendingSince = TerminalMillis();
  if (decoder.reportColumn != 0) {
    if (Backend.glyphProbe == 1) {
      Backend.output.controlGlyphsNarrow =
          GlyphProbeSaysNarrow(decoder.reportRow, decoder.reportColumn);
      Backend.glyphProbe = 2;
    }
    decoder.reportRow = decoder.reportColumn = 0;
  }
}

bool KeyWaiting() { return Backend.keyRead < Backend.keys.size(); }

// Steps over the marks of a paste, and over the pasted keys themselves
// unless the reader takes pasted text: a paste never reaches a reader that
// waits for a command key. Only the first half of a key can be a mark.
void SkipPasteMarks() {
  while (KeyWaiting() && !Backend.scanNext) {
    const std::string& keys = Backend.keys;
    const size_t i = Backend.keyRead;
    if (keys[i] == 0 && i + 1 < keys.size() &&
        (uint8_t(keys[i + 1]) == ScanPasteStart || uint8_t(keys[i + 1]) == ScanPasteEnd)) {
      Backend.pasting = uint8_t(keys[i + 1]) == ScanPasteStart;
      Backend.keyRead += 2;
    } else if (Backend.pasting && !Backend.pasteTaken) {
      ++Backend.keyRead;
    } else {
      return;
    }
  }
}

// A key the reader takes is waiting.
bool KeyReady() {
  if (Backend.pasting || (KeyWaiting() && Backend.keys[Backend.keyRead] == 0)) SkipPasteMarks();
  return KeyWaiting();
}

// Terminal backend: reads what arrives within timeoutMs into the key queue.
void PollTerminal(int timeoutMs) {
  const bool open = Backend.decoder.pendingCount > 0;
  int wait = open ? KeyDecoderWaitMs(Backend.decoder, TerminalMillis()) : -1;
  if (wait >= 0 && (timeoutMs < 0 || wait < timeoutMs)) timeoutMs = wait;
  // The bytes are read outside the stack frame, which a key would
  // otherwise walk through.
  static uint8_t buffer[256];
  int got = TerminalRead(buffer, int(sizeof buffer), timeoutMs);
  // The terminal has gone (the read ends before the SIGHUP comes, or none
  // comes): a hang-up, so what was edited is saved as a quit saves it.
  if (got < 0) TerminalSetHangUp();
  if (got > 0)
    QueueDecodedBytes(buffer, got);
  else if (Backend.decoder.pendingCount > 0)
    DecodeKeyTimeout(Backend.decoder, TerminalMillis(), Backend.keys);
}

// Before the terminal goes to a child program or back to the shell, the
// answer to the glyph probe, if it is still out, is given a little time to
// come, so that it reaches this program and not the next reader of the
// terminal. Frames never wait for it.
constexpr int GlyphProbeAnswerWaitMs = 200;

void CollectGlyphProbeAnswer() {
  if (Backend.glyphProbe != 1) return;
  const int64_t until = TerminalMillis() + GlyphProbeAnswerWaitMs;
  for (int64_t now = TerminalMillis(); Backend.glyphProbe == 1 && now < until && !HangUpPending();
       now = TerminalMillis())
    PollTerminal(int(until - now));
  Backend.glyphProbe = 2;
}

[[noreturn]] void HeadlessOutOfKeys() {
  std::string dump = ScreenDump();
  std::fputs("headless console: no key left in the script\n", stderr);
  std::fputs(dump.c_str(), stderr);
  Halt(HeadlessExitCode);
}

// Alternate screen, autowrap off (a cell in column 80 must never scroll),
// bracketed paste on, and Alt sent as an ESC prefix (xterm's metaSendsEscape,
// saved first and restored on the way out: a stock xterm sends Alt-3 as the
// 8-bit character B3h otherwise). Sent at start, and again whenever the
// terminal is taken back after a stop or a child program; the frame drawn
// in full that follows clears the screen in the colours it starts with.
std::string TerminalStartString(bool alternateScreen) {
  std::string start;
  if (alternateScreen) start += "\x1b[?1049h";
  start += "\x1b[?7l\x1b[?2004h\x1b[?1036s\x1b[?1036h";
  return start;
}

// Before every pause: the screen as it stands is seen during the wait.
void PresentBeforePause() {
  if (Console.backend == ConsoleBackend::Terminal) ConsolePresent();
  if (Console.backend == ConsoleBackend::Stream) StreamFlush();
}

OutputCapabilities OutputFromTerminal(const TerminalCapabilities& caps) {
  OutputCapabilities out;
  out.colours = caps.colours >= 16  ? ColourMode::Colour16
                : caps.colours >= 8 ? ColourMode::Colour8
                                    : ColourMode::Monochrome;
  out.cursorVisibility = caps.cursorVisibility;
  out.cursorStyle = caps.cursorStyle;
  out.clearFillsAttribute = caps.backColorErase;
  out.eraseCharacters = caps.eraseCharacters;
  out.charset = ConsoleCharset(caps.charset);
  return out;
}

}  // namespace

void StartHeadlessConsole() {
  Console.backend = ConsoleBackend::Headless;
  Console.videoMode = 3;
  ResetCells();
  Backend = BackendState{};
  Backend.started = true;
}

void StartStreamConsole() {
  Console.backend = ConsoleBackend::Stream;
  Console.videoMode = 3;
  ResetCells();
  Backend = BackendState{};
  Backend.started = true;
  TerminalCapabilities caps = ReadTerminalCapabilities(nullptr);
  Backend.charset = ConsoleCharset(caps.charset);
  Backend.decoder.charset = Backend.charset;
  if (StdoutIsTerminal()) {
    Backend.streamTerminal = true;
    Backend.streamColour = caps.colours > 0;
    Backend.streamMode = caps.colours >= 16 ? ColourMode::Colour16 : ColourMode::Colour8;
  }
  // Output to a closed pipe fails as a write instead of ending the program
  // half way through its work.
  IgnoreBrokenPipe();
  SetExitHook(StopConsole);
  SetPauseHook(PresentBeforePause);
}

void StartTerminalConsole() {
  if (!TerminalOpen()) {
    // No terminal at all: work as a stream, with keys from standard input.
    StartStreamConsole();
    return;
  }
  Console.backend = ConsoleBackend::Terminal;
  ResetCells();
  Backend = BackendState{};
  Backend.started = true;
  TerminalCapabilities caps = ReadTerminalCapabilities(nullptr);
  Backend.output = OutputFromTerminal(caps);
  Backend.charset = Backend.output.charset;
  Backend.decoder.charset = Backend.charset;
  Console.videoMode = Backend.output.colours == ColourMode::Monochrome ? 7 : 3;

  Backend.alternateScreen = caps.alternateScreen;
  // The way back is known before the terminal leaves its normal screen, so
  // a signal at any moment restores it.
  std::string restore = "\x1b[0m\x1b[?1036r\x1b[?2004l\x1b[?7h";
  if (caps.cursorStyle) restore += "\x1b[0 q";
  restore += "\x1b[?25h";
  if (caps.alternateScreen) restore += "\x1b[?1049l";
  TerminalSetRestoreString(restore);
  TerminalSetStartString(TerminalStartString(caps.alternateScreen));
  SetExitHook(StopConsole);
  SetPauseHook(PresentBeforePause);
  TerminalStart();
  Backend.frameStart = NotStamped;
}

std::string TerminalRefusal() {
  TerminalCapabilities caps = ReadTerminalCapabilities(nullptr);
  if (caps.cursorAddress) return std::string();
  return "the terminal type TERM=" + EnvironmentValue("TERM") +
         " cannot move the cursor; a full-screen terminal (such as xterm) is needed";
}

void StopConsole() {
  if (!Backend.started || Backend.stopped) return;
  ConsolePresent();  // the last frame, before presenting stops
  Backend.stopped = true;
  switch (Console.backend) {
    case ConsoleBackend::Headless:
      break;
    case ConsoleBackend::Stream:
      if (Backend.streamColour && Backend.streamAttr != -1) StreamOut("\x1b[0m");
      // A program that ends in the middle of a line ("Working...") ends the
      // line on a terminal, so that an error report starts on a line of its own.
      if (Backend.streamTerminal && Console.cursorX != 1) StreamOut("\n");
      StreamFlush();
      break;
    case ConsoleBackend::Terminal: {
      CollectGlyphProbeAnswer();
      std::string lines = ScreenAsLines(Console, &Backend.output.colours, Backend.charset);
      if (!Backend.alternateScreen) {
        // The screen stays as drawn (a terminal without an alternate
        // screen, like the Linux console): the shell goes on below its last
        // used row.
        int last = 0;
        for (char c : lines) last += c == '\n';
        std::string move = "\x1b[" + std::to_string(last < 1 ? 1 : last) + ";1H";
        TerminalWrite(move.data(), move.size());
        TerminalClose();
        if (last > 0) StreamWrite("\n", 1);
        StreamFlush();
        break;
      }
      TerminalClose();
      // The alternate screen is gone now; what the program showed last is
      // printed again so the closing lines stay readable.
      StreamWrite(lines.data(), lines.size());
      StreamFlush();
      break;
    }
  }
}

void ConsoleSuspend() {
  if (Console.backend != ConsoleBackend::Terminal || Backend.stopped || Backend.suspended) return;
  ConsolePresent();
  CollectGlyphProbeAnswer();
  TerminalSuspend();
  Backend.suspended = true;
}

void ConsoleResume() {
  if (Console.backend != ConsoleBackend::Terminal || Backend.stopped || !Backend.suspended) return;
  Backend.suspended = false;
  TerminalResume();
  ConsolePresent();
}

int RunWithTerminal(const std::string& program, const std::vector<std::string>& args) {
  ConsoleSuspend();
  int rc = RunChildProgram(program, args);
  ConsoleResume();
  return rc;
}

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

bool HangUpPending() { return Backend.hangUp || TerminalHangUpPending(); }

namespace {

// One more read of the hang-up event.
void CountHangUpRead() {
  if (++Backend.hangUpReads < HangUpReadLimit) return;
  std::fputs("the program did not leave on the hang-up; ended\n", stderr);
  Halt(1);
}

}  // namespace

void SetHangUpPending() { Backend.hangUp = true; }

bool SetPasteTaken(bool taken) {
  const bool before = Backend.pasteTaken;
  Backend.pasteTaken = taken;
  return before;
}

namespace {

// Keys from standard input: no timing, so an ESC is known to be lone by
// what follows it, or by the end of the input. Out of line, off the
// terminal's key path.
[[gnu::noinline]] void StreamReadKey() {
  int b = StdinReadByte();
  if (b < 0) {
    DecodeKeyTimeout(Backend.decoder, Backend.decoder.pendingSince + EscapeTimeoutMs,
                     Backend.keys);
    if (KeyWaiting()) return;
    StreamFlush();
    std::fputs("End of input.\n", stderr);
    Halt(1);
  }
  uint8_t byte = uint8_t(b);
  DecodeKeyBytes(Backend.decoder, &byte, 1, 0, Backend.keys);
}

}  // namespace

int ReadKey() {
  // A program waits here as it would on a terminal; the scan code half of
  // an extended key, and a pending hang-up, are no wait.
  if (Console.backend == ConsoleBackend::Headless && WaitHook && !Backend.scanNext &&
      !HangUpPending())
    WaitHook(WaitHookContext);
  for (;;) {
    if (HangUpPending()) [[unlikely]] {
      // As a key without a character: 0, then its scan code.
      CountHangUpRead();
      Backend.hangUpScanNext = !Backend.hangUpScanNext;
      return Backend.hangUpScanNext ? 0 : ScanHangUp;
    }
    if (KeyReady()) {
      // A key script gives a hang-up as its two codes; from then on it is
      // pending, as after the signal.
      if (Backend.keys[Backend.keyRead] == 0 && Backend.keyRead + 1 < Backend.keys.size() &&
          uint8_t(Backend.keys[Backend.keyRead + 1]) == ScanHangUp) {
        Backend.hangUp = true;
        continue;
      }
      // Output after a key is one frame: the frame clock starts now, so a
      // screen drawn at once is sent at the next read, not in parts.
      Backend.frameStart = NotStamped;
      Backend.idlePolls = 0;
      uint8_t key = uint8_t(Backend.keys[Backend.keyRead++]);
      Backend.scanNext = !Backend.scanNext && key == 0;
      return key;
    }
    switch (Console.backend) {
      case ConsoleBackend::Headless:
        HeadlessOutOfKeys();
      case ConsoleBackend::Stream:
        StreamReadKey();
        break;
      case ConsoleBackend::Terminal:
        ConsolePresent();
        PollTerminal(-1);
        break;
    }
  }
}

KeyPair ReadKeyPair() {
  if (HangUpPending()) {
    CountHangUpRead();
    Backend.hangUpScanNext = false;
    return KeyPair{0, ScanHangUp};
  }
  KeyPair key;
  key.ch = uint8_t(ReadKey());
  if (key.ch == 0) key.scan = uint8_t(ReadKey());
  return key;
}

bool KeyPressed() {
  if (HangUpPending() || KeyReady()) return true;
  if (Console.backend == ConsoleBackend::Headless && ++Backend.idlePolls > HeadlessIdlePollLimit)
    HeadlessOutOfKeys();
  if (Console.backend != ConsoleBackend::Terminal) return false;
  int64_t now = TerminalMillis();
  if (SinceFrameStart(now) >= FrameIntervalMs) ConsolePresent();
  if (now - Backend.lastPoll < KeyPollIntervalMs) return false;
  Backend.lastPoll = now;
  PollTerminal(0);
  return KeyReady();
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

void AddHeadlessKeys(std::string_view keys) {
  Backend.idlePolls = 0;
  if (Backend.keyRead == Backend.keys.size()) {
    Backend.keys.clear();
    Backend.keyRead = 0;
  }
  Backend.keys.append(keys);
}

void ClearHeadlessKeys() {
  Backend.keys.clear();
  Backend.keyRead = 0;
  Backend.scanNext = false;
  Backend.pasting = false;
  Backend.hangUp = false;
  Backend.hangUpScanNext = false;
  Backend.hangUpReads = 0;
}

void SetKeyWaitHook(KeyWaitHook hook, void* context) {
  WaitHook = hook;
  WaitHookContext = context;
}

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
