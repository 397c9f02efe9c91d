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

// The field being edited: its first cell (window coordinates), its box
// (`box` + 1 cells from the first), its maximum length and its text. A text
// longer than the box scrolls within it: `view` is the index of the first
// character shown, and the cursor's character always stands in the box.
struct FieldEdit {
  int x = 1, y = 1, box = 1, length = 1;
  int view = 0;
  std::string text;
};

// Moves the view so that position pos (0 .. text size) lies in the box.
void KeepInView(FieldEdit& f, int pos) {
  if (pos < f.view) f.view = pos;
  if (pos > f.view + f.box) f.view = pos - f.box;
  f.view = std::clamp(f.view, 0, std::max(0, int(f.text.size()) - f.box));
  if (pos < f.view) f.view = pos;
}

// Draws the text shown from the first cell and blanks the rest of the
// box's cells.
void RedrawField(const FieldEdit& f) {
  ConsoleGotoXY(f.x, f.y);
  PutFieldText(std::string_view(f.text).substr(size_t(std::min(f.view, int(f.text.size()))),
                                               size_t(f.box + 1)));
  WriteSpaces(f.x + f.box - ConsoleWhereX() + 1);
}

// The cursor at position pos of the text, the view moved to it first.
void PlaceCursor(FieldEdit& f, int pos) {
  const int view = f.view;
  KeepInView(f, pos);
  if (f.view != view) RedrawField(f);
  ConsoleGotoXY(f.x + pos - f.view, f.y);
}

struct EditResult {
  FieldEdit field;
  int background;  // the background in force when the call began
};

// The editing loop shared by InputField and InputNumber. Returns the text as
// Enter left it, or the untouched initial text after Escape. The box is
// maxLength wide; the text may grow to storedLength (at least maxLength).
EditResult EditField(int column, int row, int maxLength, int storedLength, int background,
                     int foreground, std::string_view initial, bool number) {
  EditResult r;
  r.background = (Console.attr >> 4) & 7;
  FieldEdit& f = r.field;
  f.box = maxLength;
  f.length = std::max(maxLength, storedLength);
  f.text.assign(initial.substr(0, size_t(std::max(f.length, 0))));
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
  int pos = 0;
  for (;;) {
    int length = int(f.text.size());
    pos = std::clamp(pos, 0, length);
    // A field being typed is the one place pasted text goes.
    const bool pasteBefore = SetPasteTaken(true);
    KeyPair pair = ReadKeyPair();
    SetPasteTaken(pasteBefore);
    // A hang-up ends the field as Escape does: only what was confirmed is
    // saved, never a value still being typed.
    if (IsHangUp(pair)) {
      f.text.assign(initial);
      break;
    }
    int key = pair.ch;
    bool wasFirst = firstKey;
    firstKey = false;
    if (wasFirst && key != 0 && key != KeyEnter && key != KeyEscape) {
      // The first ordinary key replaces the old value.
      f.text.assign(1, char(key));
      f.text.resize(size_t(std::max(maxLength, 1)), ' ');
      f.view = 0;
      RedrawField(f);
      pos = 1;
      PlaceCursor(f, pos);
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
        --pos;
        KeepInView(f, pos);
        RedrawField(f);
        PlaceCursor(f, pos);
      }
      continue;
    }
    if (key == 0) {
      switch (pair.scan) {
        case ScanDelete:
          if (pos < length) {
            f.text.erase(size_t(pos), 1);
            KeepInView(f, pos);
            RedrawField(f);
            PlaceCursor(f, pos);
          }
          break;
        case ScanInsert:
          InsertMode = !InsertMode;
          ShowInsertCursor();
          break;
        case ScanHome:
          pos = 0;
          break;
        case ScanPgUp:
          if (!number) pos = 0;
          break;
        case ScanEnd:
        case ScanPgDn:
          if (!number) pos = length;
          break;
        case ScanLeft:
          if (pos > 0) --pos;
          break;
        case ScanRight:
          if (pos < length) ++pos;
          break;
        default:
          break;
      }
      PlaceCursor(f, pos);
      continue;
    }
    // An ordinary character. In the last cell it goes over the last character.
    if (pos >= f.length) pos = std::clamp(f.length - 1, 0, length);
    if (InsertMode) {
      f.text.insert(size_t(pos), 1, char(key));
      if (int(f.text.size()) > f.length) f.text.resize(size_t(std::max(f.length, 0)));
      ++pos;
      KeepInView(f, pos);
      RedrawField(f);
      PlaceCursor(f, pos);
    } else {
      if (pos >= length) {
        f.text.push_back(char(key));
      } else {
        f.text[size_t(pos)] = char(key);
      }
      ++pos;
      const int view = f.view;
      KeepInView(f, pos);
      if (f.view != view) {
        RedrawField(f);
      } else {
        PlaceCursor(f, pos - 1);
        PutFieldChar(uint8_t(key));
      }
      PlaceCursor(f, pos);
    }
  }
  return r;
}

}  // namespace

std::string InputField(int column, int row, int maxLength, int background, int foreground,
                       std::string_view initial, int storedLength) {
  EditResult r =
      EditField(column, row, maxLength, storedLength, background, foreground, initial, false);
  std::string& s = r.field.text;
  TrimTrailing(s);
  CursorOff();
  ConsoleGotoXY(r.field.x, r.field.y);
  SetBackground(r.background);
  if (int(StripCodes(s).size()) > maxLength && storedLength > maxLength) {
    // Longer than its box: the box shows its beginning, never more.
    std::string shown = s;
    CutToVisible(shown, int16_t(maxLength));
    WriteCodes(shown);
    WriteSpaces(1);
    return s;
  }
  WriteCodes(s);  // colour codes take effect now
  WriteSpaces(maxLength - int(StripCodes(s).size()) + 1);
  return s;
}

std::string InputNumberText(int column, int row, int maxLength, int background, int foreground,
                            int32_t initial) {
  EditResult r =
      EditField(column, row, maxLength, maxLength, background, foreground, FormatInt(initial), true);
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
