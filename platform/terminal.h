#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The tty of the interactive program and the standard output of the stream
// programs. Nothing else in the project touches a terminal.

// The character set the terminal shows and types: UTF-8, plain ASCII (any
// other locale), or the PC's own code page 437 that BBS terminal programs
// speak.
enum class CharacterSet : uint8_t { Utf8, Ascii, Cp437 };

// VALE_CHARSET ("cp437", "utf-8" or "ascii") when set to one of those, else
// the character set of the locale (LC_ALL, LC_CTYPE, LANG): UTF-8 or ASCII.
CharacterSet ReadCharacterSet();

// What the terminal can do, read once from its compiled terminfo entry and
// the locale.
struct TerminalCapabilities {
  bool entryFound = false;     // a terminfo entry for TERM was read
  CharacterSet charset = CharacterSet::Utf8;
  bool cursorAddress = true;   // cup: the screen can be drawn at all
  int colours = 8;             // max_colors; 0 for a monochrome terminal
  bool cursorVisibility = true;  // civis/cnorm: DECTCEM hides the cursor
  bool cursorStyle = false;    // Ss: DECSCUSR selects underline or block
  bool alternateScreen = true; // smcup
  bool backColorErase = false; // bce: a clear fills with the current background
  bool eraseCharacters = false; // ech: CSI n X blanks n cells from the cursor
};

// Parses a compiled terminfo entry (legacy or 32-bit number format, with
// the extended names section). False when the data is not such an entry.
bool ParseTerminfo(const uint8_t* data, size_t size, TerminalCapabilities& caps);
// Looks the entry for `term` (nullptr: the TERM of the environment) up in
// the usual terminfo directories, and the character set with
// ReadCharacterSet. Without an entry (or with TERM unset) the result is a
// plain ANSI terminal of eight colours; "dumb" gives a monochrome one that
// cannot address the cursor. The last answer is kept: asked again with the
// same environment, it is given without reading the files again.
TerminalCapabilities ReadTerminalCapabilities(const char* term);

// Opens the controlling terminal (standard input and output when both are
// one, else /dev/tty), saves its mode, switches to raw mode and installs the
// restoring signal handlers. False when there is no terminal.
bool TerminalOpen();
bool TerminalIsOpen();
// The bytes that give the terminal back (normal screen, cursor shown) and
// the bytes that take it again (alternate screen, cleared). The signal
// handlers write them too, so both must be set after TerminalOpen and
// before the screen is first taken; at most 255 bytes each.
void TerminalSetRestoreString(const std::string& bytes);
void TerminalSetStartString(const std::string& bytes);
// Sends the start string; the next frame is drawn in full.
void TerminalStart();
// Writes the restore string and restores the saved tty mode; idempotent.
void TerminalClose();
// Around a child program that uses the terminal: Suspend gives it back as
// the shell had it (restore string, saved mode), Resume takes it again (raw
// mode, start string, a full redraw). A stop (SIGTSTP) and continue
// (SIGCONT) do the same from the signal handlers; while a child has the
// terminal they leave it to the child.
void TerminalSuspend();
void TerminalResume();
// True once after the terminal was taken again (continue, end of a child,
// TerminalStart): the screen must be drawn in full.
bool TerminalTakeRedraw();
// Writes all bytes (retrying short writes); false on error. Once a write
// failed for good (the terminal has gone: EIO, EPIPE), or after a hang-up
// the terminal took no output for a second (a stalled link), the terminal
// is given up: every later write is dropped and standard output and error,
// where they are that terminal, go to /dev/null. SIGPIPE is ignored. So
// output never blocks or ends the program once the terminal has gone.
// While the terminal is given back for a stop, output is dropped.
bool TerminalWrite(const char* data, size_t size);
// Reads what is waiting, up to `max` bytes, waiting at most timeoutMs
// (negative: until input or a signal). 0 on timeout or interruption, -1 when
// the terminal has gone (end of file or error). A pending hang-up makes it
// return 0 at once. A wait that runs out advances the virtual clock (see
// platform/clock.h) by its length, so key timing follows the clock in use.
int TerminalRead(uint8_t* buffer, int max, int timeoutMs);
// SIGHUP (a dropped connection) or SIGTERM (shutdown) arrived while the
// terminal was open. The signal only sets this flag and wakes a waiting
// TerminalRead; a second one ends the program at once, the terminal
// restored. Set sets it as the signal does.
bool TerminalHangUpPending();
void TerminalSetHangUp();
// SIGPIPE is ignored: output to a closed pipe or terminal fails as an error
// of the write instead of ending the program.
void IgnoreBrokenPipe();
// Current size in columns and rows; false when it cannot be asked.
bool TerminalGetSize(int& columns, int& rows);
// True once after each window size change (SIGWINCH).
bool TerminalTakeResize();

// Standard output as a stream (MODINST, CLEARON).
bool StdoutIsTerminal();
void StreamWrite(const char* data, size_t size);
void StreamFlush();
// One byte of standard input, or -1 at its end.
int StdinReadByte();
