#include "display/sgr.h"

namespace {

// PC colour order is blue-green-red from bit 0; ANSI order is red-green-blue.
int AnsiColour(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

// The SGR parameters of an attribute, one per thing the terminal keeps:
// foreground, background, bold, reverse, blink (0: not set).
struct SgrState {
  int fg, bg, bold, reverse, blink;
};

SgrState SgrOf(uint8_t attr, ColourMode mode) {
  int fg = attr & 15, bg = (attr >> 4) & 7;
  SgrState s{0, 0, 0, 0, (attr & 0x80) ? 5 : 0};
  switch (mode) {
    case ColourMode::Colour16:
      s.fg = (fg & 8 ? 90 : 30) + AnsiColour(fg & 7);
      s.bg = 40 + AnsiColour(bg);
      break;
    case ColourMode::Colour8:
      s.bold = fg & 8 ? 1 : 0;
      s.fg = 30 + AnsiColour(fg & 7);
      s.bg = 40 + AnsiColour(bg);
      break;
    case ColourMode::Monochrome:
      s.bold = fg & 8 ? 1 : 0;
      s.reverse = bg != 0 ? 7 : 0;
      break;
  }
  return s;
}

void AddParameter(std::string& s, int n) {
  if (s.size() > 2) s += ';';
  AppendNumber(s, n);
}

// With terminalDefaults, background 0 is left at the terminal's default
// (the reset at the start of the sequence) and so is light grey on it.
std::string Sgr(uint8_t attr, ColourMode mode, bool terminalDefaults) {
  int fg = attr & 15, bg = (attr >> 4) & 7;
  bool blink = (attr & 0x80) != 0;
  bool defaultBackground = terminalDefaults && bg == 0;
  bool defaultForeground = defaultBackground && fg == 7;
  std::string s = "\x1b[0";
  switch (mode) {
    case ColourMode::Colour16:
      if (!defaultForeground) {
        s += ';';
        AppendNumber(s, (fg & 8 ? 90 : 30) + AnsiColour(fg & 7));
      }
      if (!defaultBackground) {
        s += ';';
        AppendNumber(s, 40 + AnsiColour(bg));
      }
      break;
    case ColourMode::Colour8:
      if (fg & 8) s += ";1";
      if (!defaultForeground) {
        s += ';';
        AppendNumber(s, 30 + AnsiColour(fg & 7));
      }
      if (!defaultBackground) {
        s += ';';
        AppendNumber(s, 40 + AnsiColour(bg));
      }
      break;
    case ColourMode::Monochrome:
      // As a monochrome adapter shows it: bright as bold, a background as
      // reverse video.
      if (fg & 8) s += ";1";
      if (bg != 0) s += ";7";
      break;
  }
  if (blink) s += ";5";
  s += 'm';
  return s;
}

}  // namespace

void AppendNumber(std::string& out, int n) {
  char digits[10];
  int k = 0;
  unsigned v = n < 0 ? 0u : unsigned(n);
  do {
    digits[k++] = char('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (k > 0) out += digits[--k];
}

std::string AttributeSgr(uint8_t attr, ColourMode mode) { return Sgr(attr, mode, false); }

std::string StreamAttributeSgr(uint8_t attr, ColourMode mode) { return Sgr(attr, mode, true); }

void SetAttr(std::string& out, SentFrame& sent, uint8_t attr, ColourMode mode) {
  if (sent.attr == attr) return;
  std::string full = AttributeSgr(attr, mode);
  if (sent.attr >= 0) {
    SgrState from = SgrOf(uint8_t(sent.attr), mode), to = SgrOf(attr, mode);
    std::string change = "\x1b[";
    if (to.fg != from.fg) AddParameter(change, to.fg);
    if (to.bg != from.bg) AddParameter(change, to.bg);
    if (to.bold != from.bold) AddParameter(change, to.bold ? 1 : 22);
    if (to.reverse != from.reverse) AddParameter(change, to.reverse ? 7 : 27);
    if (to.blink != from.blink) AddParameter(change, to.blink ? 5 : 25);
    if (change.size() == 2) {
      // Two attributes the terminal shows alike (on a monochrome one): it
      // has this one already.
      sent.attr = attr;
      return;
    }
    change += 'm';
    if (change.size() < full.size()) full.swap(change);
  }
  out += full;
  sent.attr = attr;
}
