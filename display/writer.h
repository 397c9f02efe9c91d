#pragma once
#include <initializer_list>
#include <cstdint>
#include <string>
#include <string_view>

// The colour-code writer: every display text goes through it. Color codes
// are a backtick and one character; ANSI sequences (ESC [ ... final) are
// interpreted with a small state kept between calls.

struct AnsiStateRecord {
  bool inSequence = false;
  bool justAfterEsc = false;
  std::string collected;  // at most 255 characters
  bool bold = false;
  bool blink = false;
  bool resetSeen = false;
  bool colourTouched = false;
  bool foregroundGiven = false;
  bool backgroundGiven = false;
  int16_t ansiForeground = 0;
  int16_t savedColumn = 0, savedRow = 0;
};
extern AnsiStateRecord AnsiState;

void WriteCodes(std::string_view text);      // cut to 255 characters
void WriteLineCodes(std::string_view text);  // WriteCodes, then a line end

// The one stop after a fatal error: the lines (colour codes allowed) from
// column 1 of a clean row below what the screen shows, then the end of the
// program with exit code 1 (the terminal restored, the lines kept visible).
[[noreturn]] void HaltWithLines(std::initializer_list<std::string_view> lines);
void WriteCharAnsi(uint8_t ch);
void ResetAnsiState();
// The foreground that a colour code character selects ("`1".."`9", "`0",
// "`!", "`@", "`#", "`$", "`%", "`*", "`b"), or -1 for any other character.
int ColourCodeForeground(uint8_t code);
