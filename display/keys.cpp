#include "display/keys.h"

#include <cstring>

#include "display/console.h"
#include "display/keycodes.h"

namespace {

void Extended(std::string& keys, int scan) {
  keys += char(0);
  keys += char(scan);
}

// Alt with a letter: the PC scan code of that letter's key.
int AltLetterScan(uint8_t c) {
  static const uint8_t Letters[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                      49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  if (c >= 'a' && c <= 'z') return Letters[c - 'a'];
  if (c >= 'A' && c <= 'Z') return Letters[c - 'A'];
  if (c >= '1' && c <= '9') return ScanAlt1 + (c - '1');
  if (c == '0') return ScanAlt0;
  if (c == '-') return ScanAltMinus;
  if (c == '=') return ScanAltEquals;
  return -1;
}

// A function key with an xterm modifier (2 Shift, 3 Alt, 5 Control, ...).
int FunctionKeyScan(int n, int modifier) {  // n = 1..12
  if (n > 10) return n == 11 ? ScanF11 : ScanF12;
  int m = modifier - 1;
  if (m & 4) return ScanCtrlF1 + n - 1;
  if (m & 2) return ScanAltF1 + n - 1;
  if (m & 1) return ScanShiftF1 + n - 1;
  return ScanF1 + n - 1;
}

// A cursor key with a modifier: the PC has Control forms for some of them.
int CursorKeyScan(int scan, int modifier) {
  if (((modifier - 1) & 4) == 0) return scan;
  switch (scan) {
    case ScanLeft: return ScanCtrlLeft;
    case ScanRight: return ScanCtrlRight;
    case ScanHome: return ScanCtrlHome;
    case ScanEnd: return ScanCtrlEnd;
    case ScanPgUp: return ScanCtrlPgUp;
    case ScanPgDn: return ScanCtrlPgDn;
    default: return scan;
  }
}

int LetterKeyScan(uint8_t final) {
  switch (final) {
    case 'A': return ScanUp;
    case 'B': return ScanDown;
    case 'C': return ScanRight;
    case 'D': return ScanLeft;
    case 'H': return ScanHome;
    case 'F': return ScanEnd;
    default: return -1;
  }
}

int TildeKeyScan(int n, int modifier) {
  switch (n) {
    case 1: case 7: return CursorKeyScan(ScanHome, modifier);
    case 2: return ScanInsert;
    case 3: return ScanDelete;
    case 4: case 8: return CursorKeyScan(ScanEnd, modifier);
    case 5: return CursorKeyScan(ScanPgUp, modifier);
    case 6: return CursorKeyScan(ScanPgDn, modifier);
    case 11: case 12: case 13: case 14: case 15: return FunctionKeyScan(n - 10, modifier);
    case 17: case 18: case 19: case 20: case 21: return FunctionKeyScan(n - 11, modifier);
    case 23: return FunctionKeyScan(11, modifier);
    case 24: return FunctionKeyScan(12, modifier);
    default: return -1;
  }
}

// Length of a complete UTF-8 character starting with lead, 0 if invalid.
int Utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

struct Cp437Reverse {
  uint32_t codePoint[256];
  Cp437Reverse() {
    for (int b = 0; b < 256; ++b) {
      const uint8_t* s = reinterpret_cast<const uint8_t*>(Cp437Glyph(uint8_t(b)));
      uint32_t cp = s[0];
      int len = Utf8Length(s[0]);
      if (len > 0) {
        cp = s[0] & (0x7F >> len);
        for (int i = 1; i < len; ++i) cp = (cp << 6) | (s[i] & 0x3F);
      }
      codePoint[b] = cp;
    }
  }
};

// The parsers below return how many pending bytes the sequence takes, or 0
// when it is not complete yet.

// A cursor position report, ESC [ row ; column R, is an answer and no key.
// xterm's F3 with a modifier ends in R as well, but no modifier is above
// 16: a column above that is always a report.
bool TakeCursorReport(KeyDecoder& d, uint8_t final, int count, const int* params) {
  if (final != 'R' || count != 2 || params[1] <= 16) return false;
  d.reportRow = params[0];
  d.reportColumn = params[1];
  return true;
}

// Sequence after ESC [ : parameters, intermediates and a final byte.
int ParseCsi(KeyDecoder& d, std::string& keys) {
  // Linux console function keys: ESC [ [ A .. ESC [ [ E.
  if (d.pendingCount >= 3 && d.pending[2] == '[') {
    if (d.pendingCount < 4) return 0;
    uint8_t f = d.pending[3];
    if (f < 0x20) return 3;  // cut short by a control byte, read on its own
    if (f >= 'A' && f <= 'E' && !d.inPaste) Extended(keys, ScanF1 + (f - 'A'));
    return 4;
  }
  int params[4] = {0, 0, 0, 0};
  int count = 0;
  bool any = false;
  int i = 2;
  for (; i < d.pendingCount; ++i) {
    uint8_t c = d.pending[i];
    if (c >= '0' && c <= '9') {
      if (count == 0) count = 1;
      if (count <= 4 && params[count - 1] < 10000)
        params[count - 1] = params[count - 1] * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      if (count == 0) count = 1;
      ++count;
    } else if (c < 0x20 || c > 0x3F || (c == '$' && any)) {
      // The final byte; other parameter and intermediate bytes are skipped.
      // rxvt ends its shifted editing keys with "$" after the number
      // (ESC [ 3 $ is Shift-Delete), which would otherwise wait for more.
      break;
    }
  }
  if (i >= d.pendingCount) return 0;
  // A control byte cuts the sequence short and is read on its own: an ESC
  // there starts the next sequence (the end of a paste among them).
  if (d.pending[i] < 0x20) return i;
  int used = i + 1;
  uint8_t final = d.pending[i];
  int modifier = count >= 2 && params[1] > 0 ? params[1] : 1;
  if (final == '~' && any && params[0] == 200) {
    if (!d.inPaste) Extended(keys, ScanPasteStart);
    d.inPaste = true;
    return used;
  }
  if (final == '~' && any && params[0] == 201) {
    if (d.inPaste) Extended(keys, ScanPasteEnd);
    d.inPaste = false;
    return used;
  }
  if (d.inPaste) return used;  // pasted text never acts as a key sequence
  if (TakeCursorReport(d, final, count, params)) return used;
  if (final == '~' || final == '$') {
    int scan = TildeKeyScan(any ? params[0] : 0, modifier);
    if (scan >= 0) Extended(keys, scan);
  } else if (int scan = LetterKeyScan(final); scan >= 0) {
    Extended(keys, CursorKeyScan(scan, modifier));
  } else if (final >= 'P' && final <= 'S') {
    // xterm F1-F4 with a modifier: ESC [ 1 ; 2 P
    Extended(keys, FunctionKeyScan(final - 'P' + 1, modifier));
  } else if (final == 'Z') {
    Extended(keys, ScanShiftTab);
  }
  // Anything else (mouse reports, focus events, unknown keys) is dropped.
  return used;
}

// Sequence after ESC O (SS3): cursor keys in application mode, F1-F4.
int ParseSs3(KeyDecoder& d, std::string& keys) {
  int i = 2;
  int modifier = 1;
  // Some terminals put a modifier digit in: ESC O 2 P.
  while (i < d.pendingCount && d.pending[i] >= '0' && d.pending[i] <= '9') {
    modifier = d.pending[i] - '0';
    ++i;
  }
  if (i >= d.pendingCount) return 0;
  if (d.pending[i] < 0x20) return i;  // cut short, as in ParseCsi
  if (d.inPaste) return i + 1;
  uint8_t final = d.pending[i];
  if (int scan = LetterKeyScan(final); scan >= 0)
    Extended(keys, CursorKeyScan(scan, modifier));
  else if (final >= 'P' && final <= 'S')
    Extended(keys, FunctionKeyScan(final - 'P' + 1, modifier));
  else if (final == 'M')
    keys += char(13);  // keypad Enter
  else if (final >= 'p' && final <= 'y')
    keys += char('0' + (final - 'p'));  // keypad digits in application mode
  return i + 1;
}

// The 8-bit meta form of Alt: a terminal that does not send Alt as an ESC
// prefix (xterm without metaSendsEscape) sets the high bit of the key's
// byte instead, so Alt-3 comes as A0h + 13h = B3h, in UTF-8 as U+00B3.
// Taken as ESC and the 7-bit key; a control key with Alt (80h-9Fh, FFh)
// has no PC code and gives nothing.
void MetaKey(uint32_t code, std::string& keys) {
  if (code < 0xA0 || code > 0xFE) return;
  if (int scan = AltLetterScan(uint8_t(code - 0x80)); scan >= 0) Extended(keys, scan);
}

// A complete UTF-8 character in pending (from `start`), as CP437. One that
// CP437 lacks in the Latin-1 range can only be the 8-bit meta form (U+00B3
// is not typed as a character here: CP437 has no such sign); outside a
// paste it is taken as that.
void EmitUtf8(const uint8_t* s, int len, bool inPaste, std::string& keys) {
  uint32_t cp = s[0] & (0x7F >> len);
  for (int i = 1; i < len; ++i) cp = (cp << 6) | (s[i] & 0x3F);
  int b = Cp437FromCodePoint(cp);
  if (b >= 0)
    keys += char(b);
  else if (!inPaste)
    MetaKey(cp, keys);
}

// One byte outside any sequence, inside a paste: text is kept; a line end
// or any other control byte would act as a key (end the field, drive the
// menu), so it is dropped.
void PasteByte(uint8_t c, std::string& keys) {
  if (c >= 32 && c < 127) keys += char(c);
}

void PlainByte(uint8_t c, std::string& keys) {
  if (c == 127 || c == 8)
    keys += char(8);
  else if (c == '\n' || c == '\r')
    keys += char(13);
  else if (c != 0)  // NUL would read as the prefix of an extended key
    keys += char(c);
}

// Works through the pending bytes as far as they are complete.
void Drain(KeyDecoder& d, std::string& keys) {
  while (d.pendingCount > 0) {
    uint8_t c = d.pending[0];
    int used = 0;
    if (c == KeyEscape) {
      if (d.pendingCount < 2) return;  // maybe a lone Escape: wait
      uint8_t n = d.pending[1];
      if (n == '[' || n == 'O') {
        used = n == '[' ? ParseCsi(d, keys) : ParseSs3(d, keys);
        if (used == 0) {
          if (d.pendingCount < int(sizeof d.pending)) return;
          used = d.pendingCount;  // overlong: dropped
        }
      } else if (d.inPaste) {
        used = 1;  // an ESC inside a paste is dropped
      } else if (n == KeyEscape) {
        keys += char(KeyEscape);
        used = 1;
      } else if (int scan = AltLetterScan(n); scan >= 0) {
        Extended(keys, scan);
        used = 2;
      } else if (n < 32 || n == 127) {
        keys += char(KeyEscape);  // Escape, then the control key on its own
        used = 1;
      } else {
        // Alt with a key the PC has no Alt code for: dropped; a non-ASCII
        // character after ESC stays as the character.
        used = n < 0x80 ? 2 : 1;
      }
    } else if (c >= 0x80 && d.charset == CharacterSet::Cp437) {
      keys += char(c);  // typed in the PC's own code page
      used = 1;
    } else if (c >= 0x80 && d.charset == CharacterSet::Ascii) {
      // No character of an ASCII terminal. A UTF-8 character from a
      // terminal whose locale says otherwise is dropped whole; A0h-BFh on
      // their own can only be the 8-bit meta form of Alt with a digit or
      // sign (no UTF-8 character starts with them).
      used = 1;
      if (int len = Utf8Length(c); len > 0) {
        if (d.pendingCount < len) return;
        bool whole = true;
        for (int i = 1; i < len; ++i)
          if ((d.pending[i] & 0xC0) != 0x80) whole = false;
        if (whole) used = len;
      } else if (c >= 0xA0 && c < 0xC0 && !d.inPaste) {
        MetaKey(c, keys);
      }
    } else if (c >= 0x80) {
      int len = Utf8Length(c);
      if (len == 0) {
        used = 1;
      } else {
        if (d.pendingCount < len) return;
        bool ok = true;
        for (int i = 1; i < len; ++i)
          if ((d.pending[i] & 0xC0) != 0x80) ok = false;
        if (ok) {
          EmitUtf8(d.pending, len, d.inPaste, keys);
          used = len;
        } else {
          used = 1;
        }
      }
    } else {
      if (d.inPaste)
        PasteByte(c, keys);
      else
        PlainByte(c, keys);
      used = 1;
    }
    std::memmove(d.pending, d.pending + used, size_t(d.pendingCount - used));
    d.pendingCount -= used;
  }
}

}  // namespace

int Cp437FromCodePoint(uint32_t codePoint) {
  static const Cp437Reverse Table;
  if (codePoint >= 32 && codePoint < 127) return int(codePoint);
  if (codePoint < 128) return -1;
  for (int b = 128; b < 256; ++b)
    if (Table.codePoint[b] == codePoint) return b;
  return -1;
}

void DecodeKeyBytes(KeyDecoder& d, const uint8_t* bytes, size_t count, int64_t nowMs,
                    std::string& keys) {
  // An ESC that waited past the timeout before these bytes came was the
  // Escape key on its own, not the start of a sequence.
  if (count > 0) DecodeKeyTimeout(d, nowMs, keys);
  for (size_t i = 0; i < count; ++i) {
    if (d.pendingCount == 0) d.pendingSince = nowMs;
    d.pending[d.pendingCount++] = bytes[i];
    Drain(d, keys);
    if (d.pendingCount == int(sizeof d.pending)) d.pendingCount = 0;  // never reached
  }
}

void DecodeKeyTimeout(KeyDecoder& d, int64_t nowMs, std::string& keys) {
  // Inside a paste nothing is a key and the end of the paste always comes:
  // a sequence that a slow link splits there is waited for, not dropped.
  if (d.inPaste) return;
  if (d.pendingCount == 0 || nowMs - d.pendingSince < EscapeTimeoutMs) return;
  // Only an ESC on its own is the Escape key; anything longer that stopped
  // half way is a sequence cut short and is dropped.
  if (d.pendingCount == 1 && d.pending[0] == KeyEscape) keys += char(KeyEscape);
  d.pendingCount = 0;
}

int KeyDecoderWaitMs(const KeyDecoder& d, int64_t nowMs) {
  if (d.pendingCount == 0 || d.inPaste) return -1;
  int64_t left = d.pendingSince + EscapeTimeoutMs - nowMs;
  return left < 0 ? 0 : int(left);
}
