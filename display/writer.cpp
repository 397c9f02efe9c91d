#include "display/writer.h"

#include "display/console.h"
#include "platform/exit.h"

AnsiStateRecord AnsiState;

namespace {

constexpr size_t MaxText = 255;

// ANSI colour index (0 black, 1 red, ... 7 white) to PC colour.
const int16_t AnsiToPc[2][8] = {
    {0, 4, 2, 6, 1, 5, 3, 7},
    {8, 12, 10, 14, 9, 13, 11, 15},
};

int NormalAt(int f) { return AnsiToPc[0][f & 7]; }
int BrightAt(int f) { return AnsiToPc[1][f & 7]; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads one or two digits at pos; pos moves onto the character after the
// first digit only. -1 when no digit stands at pos.
int ReadNumber(const std::string& s, size_t& pos) {
  if (pos >= s.size() || !IsDigit(s[pos])) return -1;
  int n = s[pos] - '0';
  if (pos + 1 < s.size() && IsDigit(s[pos + 1])) n = n * 10 + (s[pos + 1] - '0');
  ++pos;
  return n;
}

void ApplyAnsiParameter(int n) {
  AnsiStateRecord& a = AnsiState;
  if (n == 0) {
    a.resetSeen = true;
    a.colourTouched = true;
    a.blink = false;
    a.bold = false;
  } else if (n == 1) {
    a.bold = true;
  } else if (n == 2) {
    ConsoleClearScreen();
    a.colourTouched = true;
  } else if (n == 5) {
    a.blink = true;
    a.colourTouched = true;
  } else if (n >= 30 && n <= 37) {
    a.colourTouched = true;
    a.foregroundGiven = true;
    a.ansiForeground = int16_t(n - 30);
    int v = a.bold ? BrightAt(n - 30) : NormalAt(n - 30);
    SetForeground(a.blink ? v + 128 : v);
  } else if (n >= 40 && n <= 47) {
    a.colourTouched = true;
    a.backgroundGiven = true;
    SetBackground(NormalAt(n - 40));
  }
}

// The finishing steps of an "m" or "J" sequence; their order matters (a
// reset with bold and blink ends bright without blink).
void FinishAttributes() {
  AnsiStateRecord& a = AnsiState;
  if (a.resetSeen) {
    if (!a.foregroundGiven && !a.backgroundGiven) {
      SetForeground(7);
      SetBackground(0);
      a.ansiForeground = 7;
    }
    if (!a.foregroundGiven && a.backgroundGiven) {
      SetForeground(7);
      a.ansiForeground = 7;
    }
    if (a.bold && !a.foregroundGiven) SetForeground(BrightAt(a.ansiForeground));
    if (a.blink && !a.foregroundGiven) SetForeground(NormalAt(a.ansiForeground) + 128);
    if (a.blink && a.bold && !a.foregroundGiven) SetForeground(BrightAt(a.ansiForeground) + 128);
    if (a.foregroundGiven && !a.backgroundGiven) SetBackground(0);
  }
  if (!a.colourTouched) SetForeground(BrightAt(a.ansiForeground));
  if (a.bold && !a.foregroundGiven) SetForeground(BrightAt(a.ansiForeground));
  a.resetSeen = a.colourTouched = a.foregroundGiven = a.backgroundGiven = false;
}

void RunAnsiSequence(const std::string& s) {
  if (s.empty()) return;
  char last = s.back();
  size_t pos = 1;
  switch (last) {
    case 'A': case 'B': case 'C': case 'D': {
      int n = ReadNumber(s, pos);
      if (n < 0) n = 1;
      int x = ConsoleWhereX(), y = ConsoleWhereY();
      if (last == 'A' && y - n >= 1) ConsoleGotoXY(x, y - n);
      if (last == 'B' && y + n <= ScreenRows) ConsoleGotoXY(x, y + n);
      if (last == 'C' && x + n <= ScreenColumns) ConsoleGotoXY(x + n, y);
      if (last == 'D' && x - n >= 1) ConsoleGotoXY(x - n, y);
      return;
    }
    case 'H': case 'f': {
      size_t rowDigits = !IsDigit(s[1]) ? 0 : s.size() > 2 && IsDigit(s[2]) ? 2 : 1;
      int row = ReadNumber(s, pos);
      if (row < 0) row = 1;
      // The column stands after the row's digits and one separator.
      size_t at = 1 + rowDigits + 1;
      int column = 1;
      if (at < s.size() - 1) {
        int c = ReadNumber(s, at);
        if (c >= 0) column = c;
      }
      ConsoleGotoXY(column, row);  // outside the screen: the cursor stays
      return;
    }
    case 'm': case 'J': {
      size_t lastPos = s.size() - 1;
      while (pos < lastPos) {
        int n = ReadNumber(s, pos);
        if (n >= 0) ApplyAnsiParameter(n);
        ++pos;
      }
      FinishAttributes();
      return;
    }
    case 'K': case 'k':
      ConsoleClearToEndOfLine();
      return;
    case 's':
      AnsiState.savedColumn = int16_t(ConsoleWhereX());
      AnsiState.savedRow = int16_t(ConsoleWhereY());
      return;
    case 'u':
      ConsoleGotoXY(AnsiState.savedColumn, AnsiState.savedRow);
      return;
    default:
      // Not a sequence we know (the control character 14, or one cut at 255
      // characters): shown as it came.
      ConsoleWriteText(s);
      ConsoleLineEnd();
      return;
  }
}

bool IsFinal(uint8_t c) {
  switch (c) {
    case 'A': case 'B': case 'C': case 'D': case 'H': case 'J': case 'K':
    case 'f': case 'k': case 'm': case 's': case 'u': case 14:
      return true;
    default:
      return false;
  }
}

void SequenceChar(uint8_t c) {
  AnsiStateRecord& a = AnsiState;
  if (a.justAfterEsc && c != '[') {
    a.bold = a.blink = false;
    a.inSequence = false;
    a.justAfterEsc = false;
    a.collected.clear();
    ConsoleWriteChar(27);  // the ESC shows as its glyph; c is swallowed
    return;
  }
  a.justAfterEsc = false;
  if (a.collected.size() < MaxText) a.collected += char(c);
  if (c == 13) {
    a.inSequence = false;  // not run; what was collected stays for the next one
    return;
  }
  if (IsFinal(c)) {
    a.inSequence = false;
    std::string s;
    s.swap(a.collected);
    RunAnsiSequence(s);
  }
}

void WriteTab() {
  // At least one space, then on to the next multiple of 8. Eight spaces at
  // most, so a window narrower than that cannot keep it going forever.
  int written = 0;
  do {
    ConsoleWriteChar(' ');
    ++written;
  } while (ConsoleWhereX() % 8 != 0 && written < 8);
}

// Form feed, tab, ESC, a sequence character or a plain character: the cases
// that WriteCodes and WriteCharAnsi share (backticks are WriteCodes' own).
void WriteAnsiChar(uint8_t c) {
  if (c == 12) {
    ConsoleClearScreen();
  } else if (c == 9) {
    WriteTab();
  } else if (c == 27) {
    AnsiState.inSequence = true;
    AnsiState.justAfterEsc = true;
  } else if (AnsiState.inSequence) {
    SequenceChar(c);
  } else {
    ConsoleWriteChar(c);
  }
}

void ColorCode(char code) {
  int foreground = ColourCodeForeground(uint8_t(code));
  if (foreground >= 0) {
    SetForeground(foreground);
    return;
  }
  switch (code) {
    case 'c': case 'C':
      ConsoleClearScreen();
      ResetAnsiState();
      ConsoleLineEnd();
      ConsoleLineEnd();
      break;
    case '\\': ConsoleLineEnd(); break;
    default: break;  // unknown codes are consumed silently
  }
}

}  // namespace

int ColourCodeForeground(uint8_t code) {
  if (code >= '1' && code <= '9') return code - '0';
  switch (code) {
    case '0': return 10;
    case '!': return 11;
    case '@': return 12;
    case '#': return 13;
    case '$': return 14;
    case '%': return 15;
    case '*': return 0;
    case 'b': return 20;  // red with the blink bit
    default: return -1;
  }
}

namespace {

// The text with its colour codes, to the console; the stream is flushed by
// the caller, once for a whole line.
void PutCodes(std::string_view text) {
  if (text.size() > MaxText) text = text.substr(0, MaxText);
  AnsiState.inSequence = false;
  AnsiState.collected.clear();
  AnsiState.blink = false;
  AnsiState.bold = false;
  size_t last = text.size();  // one past the last position
  for (size_t i = 0; i < last; ++i) {
    uint8_t c = uint8_t(text[i]);
    if (c != '`') {
      WriteAnsiChar(c);
      continue;
    }
    if (i + 1 >= last) break;  // a backtick at the end writes nothing
    char code = text[++i];
    if (code == 'r') {
      if (i + 1 >= last) break;  // "`r" at the end: no effect
      char d = text[++i];
      if (d >= '0' && d <= '8') SetBackground(d - '0');
    } else {
      ColorCode(code);
    }
  }
}

}  // namespace

void WriteCodes(std::string_view text) {
  PutCodes(text);
  ConsoleEndOfText();
}

void WriteLineCodes(std::string_view text) {
  PutCodes(text);
  ConsoleLineEnd();
  ConsoleEndOfText();
}

void HaltWithLines(std::initializer_list<std::string_view> lines) {
  ConsoleStartCleanLine();
  for (std::string_view line : lines) WriteLineCodes(line);
  Halt(1);
}

void WriteCharAnsi(uint8_t ch) { WriteAnsiChar(ch); }

void ResetAnsiState() {
  AnsiState.inSequence = false;
  AnsiState.collected.clear();
  AnsiState.bold = false;
  AnsiState.blink = false;
}
