#pragma once
#include <cstdint>
#include <string>

#include "display/console.h"
#include "platform/terminal.h"

// Escape output of the console cells to a terminal: only the cells that
// differ from the frame last sent, the cheapest cursor move, only the colour
// attributes that change, blank runs as erases where the terminal's erase
// fills the background, and UTF-8 glyphs. Pure code: the bytes go into a
// string that the caller sends.

enum class ColourMode : uint8_t { Monochrome, Colour8, Colour16 };

struct OutputCapabilities {
  ColourMode colours = ColourMode::Colour16;
  bool cursorVisibility = true;  // DECTCEM
  bool cursorStyle = false;      // DECSCUSR
  bool clearFillsAttribute = false;  // a clear or an erase in the current SGR gives exactly those cells
  bool eraseCharacters = false;      // ECH: CSI n X
  // The terminal answered the glyph probe: it draws every glyph of the
  // control range (smileys, suits, arrows) one column wide.
  bool controlGlyphsNarrow = false;
  CharacterSet charset = CharacterSet::Utf8;
};

// The bytes that show a CP437 character in a character set: the UTF-8 of
// its glyph; its nearest ASCII character, one of its own wherever ASCII
// has a likeness (box lines as + - = |, the shades as : % $, the block as #,
// the chooser bar as >, letters without their accents; see cp437.cpp); or
// the CP437 byte itself, except that the control
// range and 7Fh go out as in ASCII, since a terminal would act on them.
const char* GlyphIn(uint8_t ch, CharacterSet charset);

// What the terminal shows now, as far as we have told it.
struct SentFrame {
  bool valid = false;  // false: the terminal content is unknown (start, resize)
  int columns = 0, rows = 0;  // terminal size the frame was drawn for
  int cursorX = 0, cursorY = 0;  // 1-based terminal position; 0 = unknown
  int attr = -1;                 // attribute of the last SGR; -1 = unknown
  int cursorVisible = -1;        // -1 unknown, 0 hidden, 1 shown
  int cursorShape = -1;          // last DECSCUSR shape sent; -1 unknown
  std::string notice;         // the too-small notice on screen, if any
  Cell cells[ScreenRows][ScreenColumns];  // what the terminal shows
};

// Nothing of what the terminal shows is known any more (it was cleared or
// used by another program): the next frame is drawn in full. In place, so
// the key path never holds a frame's worth of cells on the stack.
void ForgetSentFrame(SentFrame& sent);

// Appends to `out` what brings a terminal of the given size from `sent` to
// `console`, and updates `sent`. Only the rows marked in
// `console.changedRows` are looked at (every row while the terminal's
// screen is not known), and the marks are cleared. A terminal smaller than
// 80 x 25 shows the part that fits and a notice on its last row.
void RenderFrame(ConsoleState& console, const OutputCapabilities& caps, int columns, int rows,
                 SentFrame& sent, std::string& out);

// The probe of the widths of the control-range glyphs in UTF-8: they go
// out from the top left corner, and a cursor position report (DSR 6) is
// asked for after them. It goes before a frame that starts from a clear,
// which covers them however wide they are drawn. The program never waits
// for the answer: until it comes each of those glyphs is followed by a
// column move, as when it never comes.
std::string GlyphWidthProbe();
// Whether the terminal's answer (row, column) says that every glyph of the
// probe took one column; any other answer keeps the column moves.
bool GlyphProbeSaysNarrow(int row, int column);

// The SGR sequence for a PC attribute (complete: resets what it does not set).
std::string AttributeSgr(uint8_t attr, ColourMode mode);
// The same for text that stays in the terminal's scroll-back (the stream
// programs, the screen printed again after the end): the PC background
// black is the terminal's own background and light grey on black its own
// colours, so on a light theme the lines do not sit on black strips.
std::string StreamAttributeSgr(uint8_t attr, ColourMode mode);

// Plain lines of the screen for printing after the end: rows 1 up to the last
// row that is not blank, trailing blanks dropped, with the SGR colours of
// StreamAttributeSgr unless the mode is null (then text only). Lines end in
// "\n" (the tty is back in its own mode by then, which turns it into a line
// end).
std::string ScreenAsLines(const ConsoleState& console, const ColourMode* mode,
                          CharacterSet charset = CharacterSet::Utf8);

// Whether the terminal of that size is too small for the screen.
bool TerminalTooSmall(int columns, int rows);
