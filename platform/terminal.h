#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The tty of the interactive program and the standard output of the stream
// programs. Nothing else in the project touches a terminal.

// What the terminal can do, read once from its compiled terminfo entry.
struct TerminalCapabilities {
  bool entryFound = false;     // a terminfo entry for TERM was read
  int colours = 8;             // max_colors; 0 for a monochrome terminal
  bool cursorVisibility = true;  // civis/cnorm: DECTCEM hides the cursor
  bool cursorStyle = false;    // Ss: DECSCUSR selects underline or block
  bool alternateScreen = true; // smcup
  bool backColorErase = false; // bce: a clear fills with the current background
};

// Parses a compiled terminfo entry (legacy or 32-bit number format, with
// the extended names section). False when the data is not such an entry.
bool ParseTerminfo(const uint8_t* data, size_t size, TerminalCapabilities& caps);
// Looks the entry for `term` (nullptr: the TERM of the environment) up in
// the usual terminfo directories. Without
// an entry (or with TERM unset) the result is a plain ANSI terminal of eight
// colours; "dumb" gives a monochrome one.
TerminalCapabilities ReadTerminalCapabilities(const char* term);

// Opens the controlling terminal (standard input and output when both are
// one, else /dev/tty), saves its mode, switches to raw mode and installs the
// restoring signal handlers. False when there is no terminal.
bool TerminalOpen();
bool TerminalIsOpen();
// The bytes that put the terminal back (written by the signal handlers and by
// TerminalClose). Must be set after TerminalOpen; at most 255 bytes.
void TerminalSetRestoreString(const std::string& bytes);
// Writes the restore string and restores the saved tty mode; idempotent.
void TerminalClose();
// For a child program: the restore string and the saved mode, keeping the
// terminal open; Resume puts raw mode back (the caller re-sends its start).
void TerminalSuspend();
void TerminalResume();
// Writes all bytes (retrying short writes); false on error.
bool TerminalWrite(const char* data, size_t size);
// Reads what is waiting, up to `max` bytes, waiting at most timeoutMs
// (negative: until input or a signal). 0 on timeout or interruption, -1 when
// the terminal has gone (end of file or error).
int TerminalRead(uint8_t* buffer, int max, int timeoutMs);
// Current size in columns and rows; false when it cannot be asked.
bool TerminalGetSize(int& columns, int& rows);
// True once after each window size change (SIGWINCH).
bool TerminalTakeResize();
// Monotonic milliseconds, for key timing and the frame rate.
int64_t TerminalMillis();

// Standard output as a stream (MODINST, CLEARON).
bool StdoutIsTerminal();
void StreamWrite(const char* data, size_t size);
void StreamFlush();
// One byte of standard input, or -1 at its end.
int StdinReadByte();
