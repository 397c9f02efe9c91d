#include "common/textfile.h"

#include <string>

#include "common/share.h"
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

// Writes the file; false when the file could not be opened.
bool ShowOpenedFile(std::string_view name, bool mayAbort) {
  SharedText file;
  AssignShared(file, name);
  if (SharedOpenRead(file) != 0) return false;
  uint8_t ch = 0;
  while (SharedReadChar(file, ch)) {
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

// The file is read with the read, deny-none share mode, which stays in force
// afterwards for the callers that open their next file with it.
void ShowTextFile(std::string_view name, bool mayAbort) {
  SetShareMode(ReadDenyNone);
  bool shown = ShowOpenedFile(name, mayAbort);
  SetShareMode(ReadDenyNone);
  if (!shown) {
    ConsoleWriteText("File ");
    ConsoleWriteText(name);
    ConsoleWriteText(" missing - please inform sysop");
    ConsoleLineEnd();
  }
}
