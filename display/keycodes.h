#pragma once
#include <cstdint>

// PC key codes as the key reads return them. A key with a character gives
// that character; a key without one gives 0 and then its PC scan code.

constexpr uint8_t KeyBackspace = 8;
constexpr uint8_t KeyTab = 9;
constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyEscape = 27;

constexpr uint8_t ScanShiftTab = 15;
constexpr uint8_t ScanF1 = 59;  // F1 .. F10 are 59 .. 68
constexpr uint8_t ScanF10 = 68;
constexpr uint8_t ScanHome = 71;
constexpr uint8_t ScanUp = 72;
constexpr uint8_t ScanPgUp = 73;
constexpr uint8_t ScanLeft = 75;
constexpr uint8_t ScanRight = 77;
constexpr uint8_t ScanEnd = 79;
constexpr uint8_t ScanDown = 80;
constexpr uint8_t ScanPgDn = 81;
constexpr uint8_t ScanInsert = 82;
constexpr uint8_t ScanDelete = 83;
constexpr uint8_t ScanShiftF1 = 84;  // Shift-F1 .. Shift-F10 are 84 .. 93
constexpr uint8_t ScanCtrlF1 = 94;   // Control-F1 .. 94 .. 103
constexpr uint8_t ScanAltF1 = 104;   // Alt-F1 .. 104 .. 113
constexpr uint8_t ScanCtrlLeft = 115;
constexpr uint8_t ScanCtrlRight = 116;
constexpr uint8_t ScanCtrlEnd = 117;
constexpr uint8_t ScanCtrlPgDn = 118;
constexpr uint8_t ScanCtrlHome = 119;
constexpr uint8_t ScanAlt1 = 120;  // Alt-1 .. Alt-0 are 120 .. 129
constexpr uint8_t ScanAlt7 = 126;
constexpr uint8_t ScanAlt0 = 129;
constexpr uint8_t ScanAltMinus = 130;
constexpr uint8_t ScanAltEquals = 131;
constexpr uint8_t ScanCtrlPgUp = 132;
constexpr uint8_t ScanF11 = 133;
constexpr uint8_t ScanF12 = 134;

// The connection was dropped or the system is shutting down (SIGHUP,
// SIGTERM). Once pending, every key read returns it: as the scan code of a
// key without a character, and as the value ChooseKey returns. Each form
// treats it as its own way out, the one that saves.
constexpr uint8_t ScanHangUp = 0xFF;
constexpr uint8_t KeyHangUp = 0xFF;

// A bracketed paste arrives between these two marks, each as a key without
// a character (0 and the mark). The key reads hand what lies between them
// only to a reader that takes pasted text (an input field being typed);
// every other reader, one that waits for a command key, never sees the
// paste at all. Only characters lie between them, never a 0.
constexpr uint8_t ScanPasteStart = 0xFE;
constexpr uint8_t ScanPasteEnd = 0xFD;

// One key as a pair: the character, or 0 and the scan code.
struct KeyPair {
  uint8_t ch = 0;
  uint8_t scan = 0;
};

// The key-pair read gives this pair only once a hang-up is pending.
constexpr bool IsHangUp(KeyPair key) { return key.ch == 0 && key.scan == ScanHangUp; }
