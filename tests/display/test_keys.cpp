#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/keycodes.h"
#include "display/keys.h"

namespace {

std::string Ext(int scan) { return std::string(1, '\0') + char(scan); }
// The keys of a paste: its text between the two marks.
std::string P(const std::string& text) {
  return Ext(ScanPasteStart) + text + Ext(ScanPasteEnd);
}

std::string Decode(const std::string& bytes, CharacterSet charset = CharacterSet::Utf8) {
  KeyDecoder d;
  d.charset = charset;
  std::string keys;
  DecodeKeyBytes(d, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, keys);
  DecodeKeyTimeout(d, 1000, keys);
  return keys;
}

struct KeyCase {
  const char* terminal;
  std::string bytes;
  std::string keys;
};

TEST(KeyDecoderTest, SequencesOfRealTerminals) {
  const KeyCase cases[] = {
      // xterm, normal and application cursor mode
      {"xterm Up", "\x1b[A", Ext(72)},
      {"xterm Down", "\x1b[B", Ext(80)},
      {"xterm Right", "\x1b[C", Ext(77)},
      {"xterm Left", "\x1b[D", Ext(75)},
      {"xterm Home", "\x1b[H", Ext(71)},
      {"xterm End", "\x1b[F", Ext(79)},
      {"xterm app Up", "\x1bOA", Ext(72)},
      {"xterm app Home", "\x1bOH", Ext(71)},
      {"xterm F1", "\x1bOP", Ext(59)},
      {"xterm F4", "\x1bOS", Ext(62)},
      {"xterm F5", "\x1b[15~", Ext(63)},
      {"xterm F10", "\x1b[21~", Ext(68)},
      {"xterm F11", "\x1b[23~", Ext(133)},
      {"xterm Shift-F1", "\x1b[1;2P", Ext(84)},
      {"xterm Shift-F5", "\x1b[15;2~", Ext(88)},
      {"xterm Ctrl-F1", "\x1b[1;5P", Ext(94)},
      {"xterm Alt-F2", "\x1b[1;3Q", Ext(105)},
      {"xterm Ctrl-Left", "\x1b[1;5D", Ext(115)},
      {"xterm Ctrl-Right", "\x1b[1;5C", Ext(116)},
      {"xterm Shift-Up", "\x1b[1;2A", Ext(72)},
      {"xterm Ctrl-PgDn", "\x1b[6;5~", Ext(118)},
      {"xterm Shift-Tab", "\x1b[Z", Ext(15)},
      {"Ins", "\x1b[2~", Ext(82)},
      {"Del", "\x1b[3~", Ext(83)},
      {"PgUp", "\x1b[5~", Ext(73)},
      {"PgDn", "\x1b[6~", Ext(81)},
      // tmux/screen, rxvt and PuTTY: CSI n ~ for Home, End and function keys
      {"screen Home", "\x1b[1~", Ext(71)},
      {"screen End", "\x1b[4~", Ext(79)},
      {"rxvt Home", "\x1b[7~", Ext(71)},
      {"rxvt End", "\x1b[8~", Ext(79)},
      {"PuTTY F1", "\x1b[11~", Ext(59)},
      {"PuTTY F3", "\x1b[13~", Ext(61)},
      {"PuTTY F6", "\x1b[17~", Ext(64)},
      // rxvt ends shifted editing keys with "$"; the next key stays a key
      {"rxvt Shift-Del", "\x1b[3$q", Ext(83) + "q"},
      {"rxvt Shift-Home", "\x1b[7$", Ext(71)},
      // Linux console
      {"linux F1", "\x1b[[A", Ext(59)},
      {"linux F5", "\x1b[[E", Ext(63)},
      // ESC-prefixed Alt
      {"Alt-x", "\x1bx", Ext(45)},
      {"Alt-Q", "\x1bQ", Ext(16)},
      {"Alt-1", "\x1b" "1", Ext(120)},
      {"Alt-0", "\x1b" "0", Ext(129)},
      {"Alt-comma", "\x1b,", ""},
      // plain keys
      {"Backspace DEL", "\x7f", "\b"},
      {"Backspace BS", "\b", "\b"},
      {"Enter CR", "\r", "\r"},
      {"Enter LF", "\n", "\r"},
      {"Ctrl-C", "\x03", "\x03"},
      {"Tab", "\t", "\t"},
      {"Ctrl-Space is dropped", std::string(1, '\0'), ""},
      {"letters", "aZ9 ", "aZ9 "},
      {"lone Escape after the timeout", "\x1b", "\x1b"},
      {"Escape Escape", "\x1b\x1b", "\x1b\x1b"},
      {"Escape then Enter", "\x1b\r", "\x1b\r"},
      {"control byte cuts a sequence short", "\x1b[1\r\x1b[2\x1b[A", "\r" + Ext(72)},
      // typed Unicode
      {"e acute", "\xc3\xa9", "\x82"},
      {"box corner", "\xe2\x95\x94", "\xc9"},
      {"check mark", "\xe2\x88\x9a", "\xfb"},
      {"no-break space", "\xc2\xa0", "\xff"},
      {"euro sign: none in CP437", "\xe2\x82\xac", ""},
      {"smiley is a control code in CP437", "\xe2\x98\xba", ""},
      {"emoji", "\xf0\x9f\x98\x80", ""},
      {"broken UTF-8", "\xc3" "a\xff\x80" "b", "ab"},
      // unknown sequences leave no trace
      {"mouse report", "\x1b[<0;10;5M", ""},
      {"focus in", "\x1b[I", ""},
      {"unknown tilde", "\x1b[99~", ""},
      {"several in one read", "\x1b[Aq\x1b[B\r", Ext(72) + "q" + Ext(80) + "\r"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.terminal;
}

// A key that arrives whole in one read is taken without the byte walk; it
// must give what the walk gives, also inside a paste or after an open ESC.
TEST(KeyDecoderTest, KeyInOneReadDecodesAsByteByByte) {
  const std::vector<std::string> reads[] = {
      {"a"}, {"~"}, {" "}, {"\x7f"}, {"\r"}, {"\x1b[A"}, {"\x1b[F"}, {"\x1bOB"}, {"\x1b[E"},
      {"\x1b[Z"}, {"\x1bOM"}, {"\x1b[1;5D"},
      {"\x1b[200~", "\x1b[A", "x", "\x1b[201~", "\x1b[B"},
      {"\x1b", "\x1b[A"},
      {"\x1b[", "B", "\x1b[C"},
  };
  for (const auto& r : reads) {
    KeyDecoder whole, bytewise;
    std::string a, b;
    for (const std::string& bytes : r) {
      DecodeKeyBytes(whole, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, a);
      for (char c : bytes) {
        uint8_t byte = uint8_t(c);
        DecodeKeyBytes(bytewise, &byte, 1, 0, b);
      }
    }
    EXPECT_EQ(a, b) << r[0];
  }
}

TEST(KeyDecoderTest, BracketedPasteGivesOnlyItsCharacters) {
  const KeyCase cases[] = {
      {"text", "\x1b[200~hello\x1b[201~", P("hello")},
      // a pasted line end must not end the field it was pasted into
      {"line ends dropped", "\x1b[200~a\r\nb\nc\rd\x1b[201~", P("abcd")},
      {"sequences inside do nothing", "\x1b[200~x\x1b[Ay\x1bOP\x1b" "qz\x1b[201~", P("xyqz")},
      {"control bytes dropped", "\x1b[200~a\x03\x7f\bb\tc\x1b\x1b\x1b[201~", P("abc")},
      {"unicode", "\x1b[200~caf\xc3\xa9\x1b[201~", P("caf\x82")},
      {"keys after the paste act again", "\x1b[200~x\x1b[201~\x1b[A", P("x") + Ext(72)},
      // a sequence cut short by the end of the paste does not hide that end
      {"paste ending in half a sequence", "\x1b[200~a\x1b[12\x1b[201~\x1b[A", P("a") + Ext(72)},
      {"paste ending in ESC O", "\x1b[200~a\x1bO\x1b[201~\x1b[B", P("a") + Ext(80)},
      {"paste ending in ESC [ [", "\x1b[200~a\x1b[[\x1b[201~\x1b[B", P("a") + Ext(80)},
      // a second start inside a paste, or an end outside one, marks nothing
      {"start inside a paste", "\x1b[200~a\x1b[200~b\x1b[201~", P("ab")},
      {"end outside a paste", "\x1b[201~q", "q"},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(Decode(c.bytes), c.keys) << c.terminal;
}

TEST(KeyDecoderTest, BytesFrom80hUpAreReadInTheTerminalsCharacterSet) {
  struct Case {
    CharacterSet charset;
    std::string bytes, keys;
  } cases[] = {
      {CharacterSet::Utf8, "\xc3\xa9\xe2\x96\x91", "\x82\xb0"},  // é and the light shade
      {CharacterSet::Cp437, "\x82\xb0\xfb", "\x82\xb0\xfb"},     // the bytes as they are
      {CharacterSet::Cp437, "\x1b[200~\x82\r\x1b[201~", P("\x82")},
      {CharacterSet::Ascii, "a\xc3\xa9\x82" "b", "ab"},               // no such character
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes, c.charset), c.keys) << c.bytes;
}

// A stock xterm without metaSendsEscape sets the high bit for Alt: Alt-3
// is B3h, sent as UTF-8 C2 B3 in a UTF-8 locale. Where the character can
// only be that (CP437 has no such sign, or the terminal is ASCII) it is Alt.
TEST(KeyDecoderTest, EightBitMetaFormIsAlt) {
  struct Case {
    const char* what;
    CharacterSet charset;
    std::string bytes, keys;
  } cases[] = {
      {"UTF-8 Alt-3", CharacterSet::Utf8, "\xc2\xb3", Ext(122)},
      {"UTF-8 Alt-4 and Alt-6", CharacterSet::Utf8, "\xc2\xb4\xc2\xb6", Ext(123) + Ext(125)},
      {"UTF-8 Alt-A (U+00C1)", CharacterSet::Utf8, "\xc3\x81", Ext(30)},
      {"UTF-8 Alt-x (U+00F8)", CharacterSet::Utf8, "\xc3\xb8", Ext(45)},
      // a character CP437 has is that character
      {"plus-minus is a character", CharacterSet::Utf8, "\xc2\xb1", "\xf1"},
      {"e acute is a character", CharacterSet::Utf8, "\xc3\xa9", "\x82"},
      {"signs CP437 has stay signs", CharacterSet::Utf8, "\xc2\xac\xc2\xbb", "\xaa\xaf"},
      {"Alt-period: no PC code, nothing", CharacterSet::Utf8, "\xc2\xae", ""},
      {"meta control keys give nothing", CharacterSet::Utf8, "\xc2\x83", ""},
      {"not inside a paste", CharacterSet::Utf8, "\x1b[200~a\xc2\xb3\x1b[201~", P("a")},
      {"ASCII Alt-3, Alt-7, Alt-minus", CharacterSet::Ascii, "\xb3\xb7\xad", Ext(122) + Ext(126) + Ext(130)},
      {"ASCII meta control keys give nothing", CharacterSet::Ascii, "\x83\x9b\xff", ""},
      {"ASCII: UTF-8 of a terminal set otherwise is dropped", CharacterSet::Ascii, "\xc3\xb3\xc3" "a", "a"},
      {"ASCII, not inside a paste", CharacterSet::Ascii, "\x1b[200~\xb3\x1b[201~", P("")},
      {"CP437 bytes stay characters", CharacterSet::Cp437, "\xb3", "\xb3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.bytes, c.charset), c.keys) << c.what;
}

TEST(KeyDecoderTest, LoneEscapeWaitsForTheTimeout) {
  KeyDecoder d;
  std::string keys;
  const uint8_t esc = 0x1b;
  DecodeKeyBytes(d, &esc, 1, 1000, keys);
  EXPECT_EQ(keys, "");
  EXPECT_EQ(KeyDecoderWaitMs(d, 1000), EscapeTimeoutMs);
  EXPECT_EQ(KeyDecoderWaitMs(d, 1010), EscapeTimeoutMs - 10);
  DecodeKeyTimeout(d, 1010, keys);  // too early
  EXPECT_EQ(keys, "");
  DecodeKeyTimeout(d, 1000 + EscapeTimeoutMs, keys);
  EXPECT_EQ(keys, "\x1b");
  EXPECT_EQ(KeyDecoderWaitMs(d, 2000), -1);
}

TEST(KeyDecoderTest, EscapeThatWaitedPastTheTimeoutIsNotAnAltPrefix) {
  // The program looked for keys while the ESC was alone, then not again
  // until after the timeout: the next letter is a letter, not Alt with it.
  KeyDecoder d;
  std::string keys;
  const uint8_t esc = 0x1b, x = 'x', up[] = {0x1b, '[', 'A'};
  DecodeKeyBytes(d, &esc, 1, 1000, keys);
  DecodeKeyBytes(d, &x, 1, 1000 + EscapeTimeoutMs + 50, keys);
  EXPECT_EQ(keys, "\x1bx");
  DecodeKeyBytes(d, up, 3, 3000, keys);
  EXPECT_EQ(keys, "\x1bx" + Ext(72));
}

TEST(KeyDecoderTest, SequenceSplitOverReadsWithinTheTimeout) {
  // A slow link delivers an arrow key in three reads.
  KeyDecoder d;
  std::string keys;
  const uint8_t parts[][2] = {{0x1b, 0}, {'[', 0}, {'1', 0}, {'~', 0}};
  for (int i = 0; i < 4; ++i) {
    DecodeKeyBytes(d, parts[i], 1, 1000 + i * 5, keys);
    if (i < 3) {
      DecodeKeyTimeout(d, 1000 + i * 5 + 1, keys);
      EXPECT_EQ(keys, "");
    }
  }
  EXPECT_EQ(keys, Ext(71));
  // UTF-8 split between two reads.
  const uint8_t a[] = {0xc3}, b[] = {0xa9};
  DecodeKeyBytes(d, a, 1, 2000, keys);
  DecodeKeyBytes(d, b, 1, 2001, keys);
  EXPECT_EQ(keys, Ext(71) + "\x82");
}

TEST(KeyDecoderTest, UnfinishedSequenceIsDroppedAfterTheTimeout) {
  KeyDecoder d;
  std::string keys;
  const std::string bytes = "\x1b[1;5";
  DecodeKeyBytes(d, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, keys);
  DecodeKeyTimeout(d, 100, keys);
  EXPECT_EQ(keys, "");
  const uint8_t q = 'q';
  DecodeKeyBytes(d, &q, 1, 200, keys);
  EXPECT_EQ(keys, "q");
}

TEST(KeyDecoderTest, EndOfAPasteSplitByASlowLinkStillEndsIt) {
  KeyDecoder d;
  std::string keys;
  auto feed = [&](const std::string& bytes, int64_t at) {
    DecodeKeyBytes(d, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), at, keys);
  };
  feed("\x1b[200~a\x1b[20", 1000);
  EXPECT_EQ(KeyDecoderWaitMs(d, 1000), -1);  // nothing to time out in a paste
  DecodeKeyTimeout(d, 2000, keys);
  feed("1~", 2000);
  feed("\x1b[A", 2100);
  EXPECT_EQ(keys, P("a") + Ext(72));
}

// A cursor position report among the keys is taken out of them and kept
// for the program; F3 with a modifier, which ends in R as well, stays a key.
TEST(KeyDecoderTest, CursorPositionReportIsNoKey) {
  KeyDecoder d;
  std::string keys;
  const std::string bytes = "a\x1b[1;33Rb\x1b[1;2R";
  DecodeKeyBytes(d, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, keys);
  EXPECT_EQ(keys, "ab" + Ext(86));  // Shift-F3
  EXPECT_EQ(d.reportRow, 1);
  EXPECT_EQ(d.reportColumn, 33);
  // Split over reads as a slow link splits it.
  d = KeyDecoder{};
  keys.clear();
  for (char c : std::string("\x1b[2;65R"))
    DecodeKeyBytes(d, reinterpret_cast<const uint8_t*>(&c), 1, 0, keys);
  EXPECT_EQ(keys, "");
  EXPECT_EQ(d.reportColumn, 65);
}

TEST(KeyDecoderTest, OverlongSequenceIsDroppedWithoutHarm) {
  std::string bytes = "\x1b[" + std::string(500, '1') + "~x";
  EXPECT_EQ(Decode(bytes), std::string(500 - 62, '1') + "~x");
}

TEST(KeyDecoderTest, Cp437FromCodePoint) {
  EXPECT_EQ(Cp437FromCodePoint('A'), 'A');
  EXPECT_EQ(Cp437FromCodePoint(0xC7), 128);   // Ç
  EXPECT_EQ(Cp437FromCodePoint(0x2593), 178); // ▓
  EXPECT_EQ(Cp437FromCodePoint(0x3A3), 228);  // Σ
  EXPECT_EQ(Cp437FromCodePoint(0x2302), -1);  // the house is 127, DEL
  EXPECT_EQ(Cp437FromCodePoint(7), -1);
  EXPECT_EQ(Cp437FromCodePoint(0x20AC), -1);
}

}  // namespace
