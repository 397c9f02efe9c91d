#include "display/input.h"

#include <algorithm>

#include "text/text.h"
#include "display/chooser.h"
#include "display/console.h"
#include "display/keycodes.h"
#include "display/writer.h"

bool InsertMode = true;

namespace {

// Underline cursor for insert, block cursor for overwrite.
void ShowInsertCursor() {
  if (InsertMode) {
    CursorOff();
    CursorOn();
  } else {
    CursorBlock();
  }
}

// Writes one byte of a field at the cursor. BEL, BS, LF and CR show their
// glyph instead of acting, so a field never spills off its row or moves the
// cursor back over the cell left of it (a Backspace typed as the first key
// puts character 8 into the text).
void PutFieldChar(uint8_t ch) {
  if (ch != 7 && ch != 8 && ch != 10 && ch != 13) {
    ConsoleWriteChar(ch);
    return;
  }
  ConsolePutCell(Console.cursorX, Console.cursorY, Cell{ch, Console.attr});
  ConsoleGotoXY(ConsoleWhereX() + 1, ConsoleWhereY());
}

void PutFieldText(std::string_view text) {
  for (char c : text) PutFieldChar(uint8_t(c));
}

void WriteSpaces(int count) {
  for (int i = 0; i < count; i++) ConsoleWriteChar(' ');
}

// The field being edited: its first cell (window coordinates), its maximum
// length and its text.
struct FieldEdit {
  int x = 1, y = 1, length = 1;
  std::string text;
};

// Draws the text from the first cell and blanks the rest of the field's
// length + 1 cells.
void RedrawField(const FieldEdit& f) {
  ConsoleGotoXY(f.x, f.y);
  PutFieldText(f.text);
  WriteSpaces(f.x + f.length - ConsoleWhereX() + 1);
}

struct EditResult {
  FieldEdit field;
  int background;  // the background in force when the call began
};

// The editing loop shared by InputField and InputNumber. Returns the text as
// Enter left it, or the untouched initial text after Escape.
EditResult EditField(int column, int row, int maxLength, int background, int foreground,
                     std::string_view initial, bool number) {
  EditResult r;
  r.background = (Console.attr >> 4) & 7;
  FieldEdit& f = r.field;
  f.length = maxLength;
  f.text.assign(initial.substr(0, size_t(std::max(maxLength, 0))));
  if (column > 0 && row > 0) ConsoleGotoXY(column, row);
  f.x = ConsoleWhereX();
  f.y = ConsoleWhereY();
  if (background > 0) {
    SetBackground(background);
    SetForeground(foreground);
  }
  RedrawField(f);
  ConsoleGotoXY(f.x, f.y);
  ShowInsertCursor();

  bool firstKey = true;
  for (;;) {
    int length = int(f.text.size());
    int pos = std::clamp(ConsoleWhereX() - f.x, 0, length);
    KeyPair pair = ReadKeyPair();
    // A hang-up ends the field as Enter does: what was typed is kept and
    // saved with the rest.
    if (IsHangUp(pair)) break;
    int key = pair.ch;
    bool wasFirst = firstKey;
    firstKey = false;
    if (wasFirst && key != 0 && key != KeyEnter && key != KeyEscape) {
      // The first ordinary key replaces the old value.
      f.text.assign(1, char(key));
      f.text.resize(size_t(std::max(maxLength, 1)), ' ');
      RedrawField(f);
      ConsoleGotoXY(f.x + 1, f.y);
      continue;
    }
    if (key == KeyEnter) break;
    if (key == KeyEscape) {
      f.text.assign(initial);
      break;
    }
    if (key == KeyBackspace) {
      if (pos > 0) {
        f.text.erase(size_t(pos - 1), 1);
        RedrawField(f);
        ConsoleGotoXY(f.x + pos - 1, f.y);
      }
      continue;
    }
    if (key == 0) {
      switch (pair.scan) {
        case ScanDelete:
          if (pos < length) {
            f.text.erase(size_t(pos), 1);
            RedrawField(f);
            ConsoleGotoXY(f.x + pos, f.y);
          }
          break;
        case ScanInsert:
          InsertMode = !InsertMode;
          ShowInsertCursor();
          break;
        case ScanHome:
          ConsoleGotoXY(f.x, f.y);
          break;
        case ScanPgUp:
          if (!number) ConsoleGotoXY(f.x, f.y);
          break;
        case ScanEnd:
        case ScanPgDn:
          if (!number) ConsoleGotoXY(f.x + length, f.y);
          break;
        case ScanLeft:
          if (pos > 0) ConsoleGotoXY(f.x + pos - 1, f.y);
          break;
        case ScanRight:
          if (pos < length) ConsoleGotoXY(f.x + pos + 1, f.y);
          break;
        default:
          break;
      }
      continue;
    }
    // An ordinary character. In the last cell it goes over the last character.
    if (ConsoleWhereX() >= f.x + maxLength) {
      ConsoleGotoXY(ConsoleWhereX() - 1, f.y);
      pos = std::clamp(ConsoleWhereX() - f.x, 0, length);
    }
    if (InsertMode) {
      f.text.insert(size_t(pos), 1, char(key));
      if (int(f.text.size()) > maxLength) f.text.resize(size_t(std::max(maxLength, 0)));
      RedrawField(f);
      ConsoleGotoXY(f.x + pos + 1, f.y);
    } else {
      if (pos >= length) {
        f.text.push_back(char(key));
      } else {
        f.text[size_t(pos)] = char(key);
      }
      PutFieldChar(uint8_t(key));
    }
  }
  return r;
}

}  // namespace

std::string InputField(int column, int row, int maxLength, int background, int foreground,
                       std::string_view initial) {
  EditResult r = EditField(column, row, maxLength, background, foreground, initial, false);
  std::string& s = r.field.text;
  TrimTrailing(s);
  CursorOff();
  ConsoleGotoXY(r.field.x, r.field.y);
  SetBackground(r.background);
  WriteCodes(s);  // colour codes take effect now
  WriteSpaces(maxLength - int(StripCodes(s).size()) + 1);
  return s;
}

std::string InputNumberText(int column, int row, int maxLength, int background, int foreground,
                            int32_t initial) {
  EditResult r =
      EditField(column, row, maxLength, background, foreground, FormatInt(initial), true);
  std::string& s = r.field.text;
  TrimTrailing(s);
  if (s.empty()) s.push_back('0');
  CursorOff();
  ConsoleGotoXY(r.field.x, r.field.y);
  SetBackground(r.background);
  PutFieldText(s);
  WriteSpaces(maxLength - int(s.size()) + 1);
  return s;
}

int32_t InputNumber(int column, int row, int maxLength, int background, int foreground,
                    int32_t initial) {
  int32_t value = 0;
  if (!ConvertInt32(InputNumberText(column, row, maxLength, background, foreground, initial), value))
    value = 0;
  return value;
}
