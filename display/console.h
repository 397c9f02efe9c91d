#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/keycodes.h"

// The text console: an 80 x 25 array of cells (a CP437 character byte and a
// PC attribute byte), the cursor, the window and the current attribute. The
// array is the truth, like the text buffer of a PC: every display operation
// writes into it, pop-up boxes save and restore rectangles of it, tests read
// it. A backend presents it and supplies keys.

constexpr int ScreenColumns = 80;
constexpr int ScreenRows = 25;

struct Cell {
  uint8_t ch;
  uint8_t attr;
};

enum class CursorShape : uint8_t { Hidden, Underline, Block };
enum class ConsoleBackend : uint8_t { Headless, Stream, Terminal };

constexpr uint32_t AllRows = (1u << ScreenRows) - 1;
static_assert(ScreenRows <= 32, "a bit a row");

struct ConsoleState {
  // Rows written since the last frame, bit y - 1 for row y: a frame looks
  // only at them. Every console write marks its rows; code that writes
  // `cells` itself uses ConsolePutCell or MarkRowsChanged.
  uint32_t changedRows = AllRows;
  // Window in screen coordinates, 1-based, inclusive.
  int windowLeft = 1, windowTop = 1, windowRight = ScreenColumns, windowBottom = ScreenRows;
  // Cursor in screen coordinates, 1-based.
  int cursorX = 1, cursorY = 1;
  uint8_t attr = 0x07;  // current attribute: fg bits 0-3, bg bits 4-6, blink bit 7
  CursorShape cursorShape = CursorShape::Underline;
  int videoMode = 3;    // 7 would be a monochrome adapter
  ConsoleBackend backend = ConsoleBackend::Headless;
  unsigned bells = 0;   // BEL characters written; the backend beeps when it grows
  // [row - 1][column - 1].
  Cell cells[ScreenRows][ScreenColumns];
};

// The one console of the program.
extern ConsoleState Console;

// Rows top..bottom (1-based, clipped to the screen) were written directly.
void MarkRowsChanged(int top, int bottom);
// Writes one cell of the screen (nothing outside it) and marks its row.
void ConsolePutCell(int column, int row, Cell cell);

// Start-up: exactly one of these, once. All clear the cells to spaces in
// light grey on black with the cursor at column 1, row 1.
void StartHeadlessConsole();
void StartStreamConsole();    // MODINST, CLEARON: output stays a plain stream
void StartTerminalConsole();  // V2CFG: raw tty, alternate screen

// Why the terminal cannot hold the full screen (TERM=dumb, or a terminfo
// entry without cursor addressing), naming TERM; empty when it can.
std::string TerminalRefusal();
// The character set is read at start: VALE_CHARSET or the locale, and
// --cp437 of the command line (CommandLineConsole, set before the start)
// over both. CP437 sends the raw bytes and reads typed bytes as CP437.

// Restores the terminal (idempotent); registered as the exit hook. On the
// terminal backend it leaves the alternate screen and prints the final screen
// again on the normal screen, so the last lines stay readable.
void StopConsole();

// Around a child program that uses the terminal itself (the sysop's text
// editor): Suspend gives the terminal back in its normal mode on the normal
// screen, Resume takes it again and redraws everything at the next frame.
// Both do nothing on the other backends.
void ConsoleSuspend();
void ConsoleResume();
// Runs a program that uses the terminal itself (RunChildProgram, through no
// shell) between ConsoleSuspend and ConsoleResume: normal screen, cooked
// mode and the cursor shown while it runs, then raw mode, the alternate
// screen and a full redraw. Returns RunChildProgram's 0, 2 or 8. On the
// other backends the program runs without the hand-over.
int RunWithTerminal(const std::string& program, const std::vector<std::string>& args);

// Console operations. Coordinates of GotoXY/WhereX/WhereY are relative to
// the window, as the programs expect.
void ConsoleWriteChar(uint8_t ch);  // BEL beeps; BS, CR, LF move; every other byte shows its glyph
void ConsoleWriteText(std::string_view text);  // each byte through ConsoleWriteChar
// The same as ConsoleWriteChar for each byte, for bytes that all show a
// glyph (none of BEL, BS, LF, CR): written a row at a time.
void ConsoleWriteGlyphs(const uint8_t* text, size_t count);
void ConsoleLineEnd();                          // CR then LF
// Where the lines of a halt begin: column 1 of the first row, from the
// cursor's on, below every row of the window that shows anything (scrolling
// the window when there is none), in light grey on black, so they never mix
// with what the screen held. A stream only ends a line it is in the middle
// of.
void ConsoleStartCleanLine();
void ConsoleClearScreen();
void ConsoleClearToEndOfLine();
void ConsoleGotoXY(int column, int row);        // ignored outside the window
int ConsoleWhereX();
int ConsoleWhereY();
void ConsoleSetWindow(int left, int top, int right, int bottom);
void SetForeground(int v);  // v > 15: v mod 16 with blink; else v without blink
void SetBackground(int v);  // v mod 8
void ConsoleSetCursorShape(CursorShape shape);

// Keys: a key without a character gives 0, and the next read its scan code.
int ReadKey();
// One whole key: {character, 0}, or {0, scan code} for a key without a
// character (both reads in one).
KeyPair ReadKeyPair();
// A hang-up is pending (the connection dropped, or the system is shutting
// down): from then on every key read returns it, 0 and then ScanHangUp. A
// headless key script gives it as those two codes.
bool HangUpPending();
void SetHangUpPending();
bool KeyPressed();
// Pasted text reaches only a reader that takes it: an input field turns
// this on while it is typed. Any other key read (a menu, a question, a
// pause, a command key) drops a paste whole, as if it never came. A key
// script gives a paste as its text between 0, ScanPasteStart and 0,
// ScanPasteEnd. Returns the setting it replaces.
bool SetPasteTaken(bool taken);
// Waits ms milliseconds on the platform clock (real, or the virtual clock
// that tests switch on).
void ConsolePause(int ms);
// Sends what changed to the terminal now (the backend also does it before
// every blocking key read, and during long output at a frame rate).
void ConsolePresent();
// The end of one display text: the stream backend sends what it holds, so
// that a program's lines reach a log file or the terminal as they are
// written and are not lost when the program is killed. Other backends
// present at their frame rate and do nothing here.
void ConsoleEndOfText();

// Headless backend: keys come from a script of PC key codes (extended keys
// as 0 and the scan code). Running out of keys while the program waits for
// one prints the screen to standard error and ends the process with code 86;
// so does polling KeyPressed twenty million times in a row with none left.
void AddHeadlessKeys(std::string_view keys);
void ClearHeadlessKeys();  // also clears a pending hang-up
// Headless backend: the hook is called wherever a key read would block on a
// terminal (every ReadKey except the scan code half of an extended key),
// before the key is taken, so a test can look at cells, attributes and
// cursor while the program waits. The hook may add keys or hang up
// (SetHangUpPending), and the read then gives what it added; when neither,
// the out-of-keys end above follows. Null turns it off.
using KeyWaitHook = void (*)(void* context);
void SetKeyWaitHook(KeyWaitHook hook, void* context);

// Screen text helpers (UTF-8). NUL shows as a space.
const char* Cp437Glyph(uint8_t ch);          // UTF-8 of one CP437 byte
std::string ScreenRowText(int row);          // 80 glyphs of a row, 1-based
std::string ScreenDump();                    // 25 text rows, 25 attribute rows, "cursor X Y"
