#include "common/textfile.h"

#include <string>

#include "common/sharedtext.h"
#include "display/console.h"
#include "display/writer.h"

namespace {

// The colour codes of a text file: those of the display texts, without the
// screen clear and black.
void ApplyFileColourCode(SharedText& file, uint8_t code) {
  int foreground = ColourCodeForeground(code);
  if (foreground >= 0 && code != '*') {
    SetForeground(foreground);
    return;
  }
  switch (code) {
    case '\\': ConsoleLineEnd(); break;
    case 'r': {
      uint8_t v = 0;
      if (SharedReadChar(file, v) && v >= '0' && v <= '8') SetBackground(v - '0');
      break;
    }
    default: break;
  }
}

// Reads a waiting key; true when it ends the display. A key without a
// character is taken whole (0 and its scan code), so a scan code never
// passes for a space.
bool KeyEndsDisplay(bool mayAbort) {
  if (!KeyPressed()) return false;
  int key = ReadKey();
  if (key == 0) {
    ReadKey();
    return false;
  }
  return mayAbort && (key == ' ' || key == 3);
}

// The characters that the ANSI interpreter writes as their glyph (outside a
// sequence) and that begin no colour code: all but BEL, BS, tab, LF, form
// feed, CR, Ctrl-Z, ESC and the backtick.
struct PlainCharTable {
  bool plain[256];
  constexpr PlainCharTable() : plain() {
    for (int c = 0; c < 256; ++c)
      plain[c] = c != 7 && c != 8 && c != 9 && c != 10 && c != 12 && c != 13 && c != 26 &&
                 c != 27 && c != '`';
  }
};
constexpr PlainCharTable PlainChars;

// Writes the file; false when the file could not be opened. While no key
// is waiting, runs of plain characters go to the console a row at a time;
// the rest, and every character while a key waits, go one by one.
bool ShowOpenedFile(std::string_view name, bool mayAbort) {
  SharedText file;
  AssignShared(file, name);
  if (SharedOpenRead(file) != 0) return false;
  uint8_t ch = 0;
  for (;;) {
    const uint8_t* span = nullptr;
    size_t available = SharedPeekSpan(file, span);
    if (available == 0) break;
    // What the buffer holds, when no key waits: plain runs, line ends and
    // the colour codes that read nothing more. Anything else (a sequence,
    // a tab, "`r", a code split by the buffer's end, the Ctrl-Z) goes on
    // below one character at a time. A key typed meanwhile is seen at the
    // next buffer, a fraction of a millisecond later; a key script cannot grow
    // while the file shows, so there the check is the same as before each
    // character.
    size_t i = 0;
    bool keyWaiting = KeyPressed();
    while (i < available && !keyWaiting && !AnsiState.inSequence) {
      uint8_t c = span[i];
      if (PlainChars.plain[c]) {
        size_t run = i + 1;
        while (run < available && PlainChars.plain[span[run]]) ++run;
        ConsoleWriteGlyphs(span + i, run - i);
        i = run;
      } else if (c == 13 || c == 10) {
        ConsoleWriteChar(c);
        ++i;
      } else if (c == '`' && i + 1 < available && span[i + 1] != 'r' && span[i + 1] != 26) {
        ApplyFileColourCode(file, span[i + 1]);
        i += 2;
      } else {
        break;
      }
    }
    if (i > 0) {
      SharedSkip(file, i);
      continue;
    }
    SharedReadChar(file, ch);
    if (KeyEndsDisplay(mayAbort)) {
      SharedClose(file);
      ConsoleLineEnd();
      return true;
    }
    if (ch == '`') {
      uint8_t code = 0;
      if (SharedReadChar(file, code)) ApplyFileColourCode(file, code);
    } else {
      WriteCharAnsi(ch);
    }
  }
  SharedClose(file);
  return true;
}

}  // namespace

// The file is read with the read, deny-none share mode of the shared text
// driver.
void ShowTextFile(std::string_view name, bool mayAbort) {
  bool shown = ShowOpenedFile(name, mayAbort);
  if (!shown) {
    ConsoleWriteText("File ");
    ConsoleWriteText(name);
    ConsoleWriteText(" missing - please inform sysop");
    ConsoleLineEnd();
  }
}
