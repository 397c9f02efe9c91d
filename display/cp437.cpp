#include "display/console.h"
#include "display/screen_output.h"

namespace {

// UTF-8 of every CP437 byte. The control range shows the PC glyphs (smileys,
// card suits, arrows), 0x7F is the house, NUL shows as a space and 0xFF, the
// PC's non-breaking space, as U+00A0.
const char* const Cp437Table[256] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
    " ", "!", "\"", "#", "$", "%", "&", "'", "(", ")", "*", "+", ",", "-", ".", "/",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ":", ";", "<", "=", ">", "?",
    "@", "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O",
    "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "[", "\\", "]", "^", "_",
    "`", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o",
    "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "{", "|", "}", "~", "⌂",
    "Ç", "ü", "é", "â", "ä", "à", "å", "ç", "ê", "ë", "è", "ï", "î", "ì", "Ä", "Å",
    "É", "æ", "Æ", "ô", "ö", "ò", "û", "ù", "ÿ", "Ö", "Ü", "¢", "£", "¥", "₧", "ƒ",
    "á", "í", "ó", "ú", "ñ", "Ñ", "ª", "º", "¿", "⌐", "¬", "½", "¼", "¡", "«", "»",
    "░", "▒", "▓", "│", "┤", "╡", "╢", "╖", "╕", "╣", "║", "╗", "╝", "╜", "╛", "┐",
    "└", "┴", "┬", "├", "─", "┼", "╞", "╟", "╚", "╔", "╩", "╦", "╠", "═", "╬", "╧",
    "╨", "╤", "╥", "╙", "╘", "╒", "╓", "╫", "╪", "┘", "┌", "█", "▄", "▌", "▐", "▀",
    "α", "ß", "Γ", "π", "Σ", "σ", "µ", "τ", "Φ", "Θ", "Ω", "δ", "∞", "φ", "ε", "∩",
    "≡", "±", "≥", "≤", "⌠", "⌡", "÷", "≈", "°", "∙", "·", "√", "ⁿ", "²", "■", "\u00a0",
};

// The nearest ASCII character of every CP437 byte, for a terminal that is
// not UTF-8, chosen so that a map screen stays readable: each glyph gets a
// form of its own where ASCII has one. Trees (the spade and club) are ^ and
// &, the shades : % $ from light to dark and the full block #, the wave ~,
// the faces @, the triangles A and V, the house H; single box lines are -
// and |, the double horizontal =, corners, tees and crossings +; arrows and
// the chooser bar (FBh) are the ASCII arrow heads, letters lose their
// accents, and only the inverted question mark shows as "?".
const char AsciiTable[] =
    " @@v*&^*#oOmfdJ*><|!PS=|^v><L-AV"  // 00-1F
    " !\"#$%&'()*+,-./0123456789:;<=>?"
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
    "`abcdefghijklmnopqrstuvwxyz{|}~H"
    "CueaaaaceeeiiiAAEaAooouuyOUcLYPf"  // 80-9F
    "aiounNao?--24!<>"                  // A0-AF
    ":%$|++++++|+++++"                  // B0-BF
    "++++-++++++++=++"                  // C0-CF
    "+++++++++++#_[]#"                  // D0-DF
    "aBGpSsutF0Od8fen"                  // E0-EF
    "=+><||/~o..>n2# ";                 // F0-FF
static_assert(sizeof AsciiTable == 257, "one character for each of the 256 bytes");

struct OneByteGlyphs {
  char ascii[256][2];
  char cp437[256][2];
  OneByteGlyphs() {
    for (int b = 0; b < 256; ++b) {
      ascii[b][0] = AsciiTable[b];
      ascii[b][1] = 0;
      // Control bytes would move the cursor, ring or start a sequence.
      cp437[b][0] = b < 32 || b == 127 ? AsciiTable[b] : char(b);
      cp437[b][1] = 0;
    }
  }
};

}  // namespace

const char* Cp437Glyph(uint8_t ch) { return Cp437Table[ch]; }

const char* GlyphIn(uint8_t ch, CharacterSet charset) {
  static const OneByteGlyphs Glyphs;
  switch (charset) {
    case CharacterSet::Ascii:
      return Glyphs.ascii[ch];
    case CharacterSet::Cp437:
      return Glyphs.cp437[ch];
    case CharacterSet::Utf8:
      break;
  }
  return Cp437Table[ch];
}
