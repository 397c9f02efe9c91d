#pragma once
// Named keys for the key scripts of the headless console: each is the bytes
// the key reads return, so a script reads like the keys a sysop presses
// ("G" + Down + Down + Enter).
#include <string>

#include "display/keycodes.h"

// A key without a character: 0 and its PC scan code.
inline std::string ScanKey(uint8_t scan) { return std::string{'\0', char(scan)}; }

namespace key {
inline const std::string Enter(1, char(KeyEnter));
inline const std::string Escape(1, char(KeyEscape));
inline const std::string Backspace(1, char(KeyBackspace));
inline const std::string Tab(1, char(KeyTab));
inline const std::string Up = ScanKey(ScanUp);
inline const std::string Down = ScanKey(ScanDown);
inline const std::string Left = ScanKey(ScanLeft);
inline const std::string Right = ScanKey(ScanRight);
inline const std::string Home = ScanKey(ScanHome);
inline const std::string End = ScanKey(ScanEnd);
inline const std::string PgUp = ScanKey(ScanPgUp);
inline const std::string PgDn = ScanKey(ScanPgDn);
inline const std::string Insert = ScanKey(ScanInsert);
inline const std::string Delete = ScanKey(ScanDelete);
inline const std::string HangUp = ScanKey(ScanHangUp);
// A bracketed paste of the text, as the terminal backend gives it.
inline std::string Paste(const std::string& text) {
  return ScanKey(ScanPasteStart) + text + ScanKey(ScanPasteEnd);
}
// Alt-1 .. Alt-0 (n 1 .. 10) and F1 .. F10.
inline std::string Alt(int n) { return ScanKey(uint8_t(ScanAlt1 + n - 1)); }
inline std::string F(int n) { return ScanKey(uint8_t(ScanF1 + n - 1)); }
// Shift-F1 .. Shift-F10.
inline std::string ShiftF(int n) { return ScanKey(uint8_t(ScanShiftF1 + n - 1)); }
}  // namespace key
