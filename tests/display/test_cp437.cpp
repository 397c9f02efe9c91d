#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/console.h"
#include "display/screen_output.h"

namespace {

TEST(Cp437Test, EveryByteHasAGlyphAndNoneIsAControlCharacter) {
  EXPECT_STREQ(Cp437Glyph(0), " ");
  EXPECT_STREQ(Cp437Glyph(1), "☺");
  EXPECT_STREQ(Cp437Glyph(22), "▬");
  EXPECT_STREQ(Cp437Glyph(127), "⌂");
  EXPECT_STREQ(Cp437Glyph(176), "░");
  EXPECT_STREQ(Cp437Glyph(251), "√");
  EXPECT_STREQ(Cp437Glyph(255), "\u00a0");
  for (int b = 0; b < 256; ++b) {
    const char* g = Cp437Glyph(uint8_t(b));
    ASSERT_NE(g[0], 0) << b;
    for (const char* p = g; *p; ++p) EXPECT_GE(uint8_t(*p), 0x20) << b;
    if (b >= 32 && b < 127) {
      EXPECT_EQ(std::string(g), std::string(1, char(b)));
    }
  }
}

TEST(GlyphTest, AsciiAndCp437Renderings) {
  const struct { uint8_t ch; const char* ascii; const char* cp437; } cases[] = {
      {'A', "A", "A"},      {' ', " ", " "},      {0x00, " ", " "},
      {0xC4, "-", "\xc4"},  {0xCD, "=", "\xcd"},  // single and double lines
      {0xB3, "|", "\xb3"},  {0xBA, "|", "\xba"},
      {0xDA, "+", "\xda"},  {0xC9, "+", "\xc9"},  {0xC5, "+", "\xc5"},  {0xB9, "+", "\xb9"},
      // the terrain of a map screen: each its own
      {0x06, "^", "^"},     {0x05, "&", "&"},      // trees
      {0xF7, "~", "\xf7"},  {0xEF, "n", "\xef"},  {0x1E, "A", "A"},  // water, rocks
      {0xB0, ":", "\xb0"},  {0xB1, "%", "\xb1"},  {0xB2, "$", "\xb2"},  {0xDB, "#", "\xdb"},
      {0xDC, "_", "\xdc"},  {0xDD, "[", "\xdd"},  {0xDE, "]", "\xde"},  {0xDF, "#", "\xdf"},
      {0x0F, "*", "*"},     {0x01, "@", "@"},      {0x7F, "H", "H"},  // fire, a face, the house
      {0xFE, "#", "\xfe"},  {0x16, "=", "="},      // the square and the thick bar
      {0xFB, ">", "\xfb"},                         // the chooser bar
      {0x10, ">", ">"},     {0x18, "^", "^"},      {0x19, "v", "v"},  // arrows
      {0x82, "e", "\x82"},  {0x9A, "U", "\x9a"},  {0xA4, "n", "\xa4"},  // accented letters
      {0xE1, "B", "\xe1"},  {0xF8, "o", "\xf8"},  {0xFF, " ", "\xff"},
      {0xAB, "2", "\xab"},  {0xA8, "?", "\xa8"},  // a half; the inverted question mark
  };
  for (auto c : cases) {
    EXPECT_STREQ(GlyphIn(c.ch, CharacterSet::Ascii), c.ascii) << int(c.ch);
    EXPECT_STREQ(GlyphIn(c.ch, CharacterSet::Cp437), c.cp437) << int(c.ch);
    EXPECT_STREQ(GlyphIn(c.ch, CharacterSet::Utf8), Cp437Glyph(c.ch)) << int(c.ch);
  }
  // Every byte is one visible byte: ASCII below 128, CP437 the byte itself
  // except where a terminal would act on it.
  for (int b = 0; b < 256; ++b) {
    const char* a = GlyphIn(uint8_t(b), CharacterSet::Ascii);
    const char* p = GlyphIn(uint8_t(b), CharacterSet::Cp437);
    ASSERT_EQ(std::strlen(a), 1u) << b;
    ASSERT_EQ(std::strlen(p), 1u) << b;
    EXPECT_TRUE(a[0] >= 0x20 && a[0] < 0x7F) << b;
    if (b >= 0x20 && b != 0x7F) {
      EXPECT_EQ(uint8_t(p[0]), b);
    }
    if (b < 0x80) {
      EXPECT_STREQ(p, a) << b;
    }
    if (b > 0x20 && b < 0x7F) {
      EXPECT_EQ(a[0], char(b));
    }
    // Nothing but the question marks themselves shows as "?".
    if (b != '?' && b != 0xA8) {
      EXPECT_NE(a[0], '?') << b;
    }
  }
  // The glyphs of a map screen's terrain look different from each other.
  const uint8_t terrain[] = {0x06, 0x05, 0xF7, 0xB0, 0xB1, 0xDB, 0xEF, 0x1E, 0x0F, '"', ','};
  std::set<char> seen;
  for (uint8_t t : terrain) seen.insert(GlyphIn(t, CharacterSet::Ascii)[0]);
  EXPECT_EQ(seen.size(), std::size(terrain));
}

}  // namespace
