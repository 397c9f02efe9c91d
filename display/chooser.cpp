#include "display/chooser.h"

#include "display/console.h"
#include "display/keycodes.h"
#include "display/popup.h"
#include "display/writer.h"
#include "text/text.h"

uint16_t ScreenBufferSegment = 0xB800;

namespace {

constexpr uint8_t BarChar = 251;

// A plain loop: the menu's keys are a handful.
bool InKeys(std::string_view keys, uint8_t key) {
  for (char k : keys)
    if (uint8_t(k) == key) return true;
  return false;
}

void EraseBar() {
  ConsoleWriteChar(8);
  ConsoleWriteChar(' ');
}

}  // namespace

void MoveCursor(int8_t column, int8_t row) { ConsoleGotoXY(column, row); }

void SetScreenBase() {
  ScreenBufferSegment = Console.videoMode == 7 ? 0xB000 : 0xB800;
  ClearPopupStack();
}

uint8_t ChooseKey(std::string_view keys, int8_t column, int8_t row, int16_t& bar) {
  if (keys.empty()) return 0;
  if (keys.size() > 255) keys = keys.substr(0, 255);
  int count = int(keys.size());
  for (;;) {
    // A position outside the set would index past it; the bar goes to the
    // nearest end instead.
    if (bar < 1) bar = 1;
    if (bar > count) bar = int16_t(count);
    MoveCursor(column, int8_t(row + bar - 1));
    ConsoleWriteChar(BarChar);
    uint8_t result = 0;
    bool moved = false;
    for (;;) {
      KeyPair pair = ReadKeyPair();
      if (IsHangUp(pair)) {
        result = KeyHangUp;  // every menu leaves as by its own way out
        break;
      }
      uint8_t key = UpperChar(pair.ch);
      if (key == KeyEscape) {
        result = KeyEscape;
        break;
      }
      if (InKeys(keys, key)) {
        result = key;
        break;
      }
      if (key == ' ' || key == KeyEnter) {
        result = uint8_t(keys[bar - 1]);
        break;
      }
      if (key != 0) continue;  // not a key of this menu: keep waiting
      uint8_t scan = UpperChar(pair.scan);
      if (scan == ScanUp) {
        bar = int16_t(bar == 1 ? count : bar - 1);
        moved = true;
      } else if (scan == ScanDown) {
        bar = int16_t(bar == count ? 1 : bar + 1);
        moved = true;
      } else if (scan == ScanDelete) {
        result = uint8_t(keys[bar - 1]);
      }
      // Any other extended key ends the choice with 0, which is no key of
      // any set (the scan code itself could be: Home is "G").
      break;
    }
    EraseBar();
    if (!moved) return result;
  }
}

void MorePause() {
  static const char Prompt[] = "  `![`9MORE`!]";
  SetForeground(2);
  WriteCodes(Prompt);
  size_t n = StripCodes(Prompt).size();
  // The key is read whole: the scan code of an extended key left waiting
  // would be taken by the next menu as a key of its own (PgDn as Q).
  ReadKeyPair();
  WriteCodes(std::string(n, '\b'));
  WriteCodes(std::string(n, ' '));
  WriteCodes(std::string(n, '\b'));
}

int VideoAdapterKind() { return Console.videoMode == 7 ? 2 : 3; }

// The font of an EGA/VGA-class display: 16 scan lines in colour modes, 14 on
// the monochrome one.
int CharCellHeight() { return VideoAdapterKind() == 3 ? 16 : 14; }

void CursorOff() { ConsoleSetCursorShape(CursorShape::Hidden); }
void CursorOn() { ConsoleSetCursorShape(CursorShape::Underline); }
void CursorBlock() { ConsoleSetCursorShape(CursorShape::Block); }
