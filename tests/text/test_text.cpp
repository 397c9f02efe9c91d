/*
 * Checks the text helpers, the number parsers, the clock waits and the random numbers. Most tests
 * walk a table of inputs and expected results with EXPECT, so one bad row does not hide the rest,
 * and many print the input to show which row failed. The clock tests run on a virtual clock, which
 * their fixture swaps for the real one afterwards.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/clock.h"
#include "text/text.h"

namespace {

struct TextCase {
  std::string in, out;
};

TEST(TextHelpers, Trimming) {
  // The length of 8 keeps the NUL inside the string; built from the bare literal it would stop at
  // "ab". The rows expect control characters to go along with spaces, while "!" (0x21), the next
  // code after the space, stays.
  const TextCase trailing[] = {
      {"", ""}, {"abc", "abc"}, {"abc  ", "abc"}, {std::string("ab\0\t\r\n \x1f", 8), "ab"},
      {"   ", ""}, {"a\x21", "a\x21"}, {"  a b ", "  a b"},
  };
  for (const TextCase& c : trailing) {
    std::string t = c.in;
    TrimTrailing(t);
    EXPECT_EQ(t, c.out) << '"' << c.in << '"';
  }
  // Only spaces count here, so a tab ends the trimming, and a text of nothing but spaces is
  // expected back unchanged.
  const TextCase leading[] = {
      {"", ""}, {"   ", "   "}, {"  a ", "a "}, {"\ta", "\ta"}, {" \ta", "\ta"}, {"abc", "abc"},
  };
  for (const TextCase& c : leading) {
    std::string t = c.in;
    TrimLeadingSpaces(t);
    EXPECT_EQ(t, c.out) << '"' << c.in << '"';
  }
  EXPECT_EQ(UpperText("abc xyz-AZ{}`\x82\xe4"), "ABC XYZ-AZ{}`\x82\xe4");  // CP437 letters stay
}

TEST(TextHelpers, PaddingAndFittingVisibleText) {
  std::string t = "ab";
  PadRight(t, 5);
  EXPECT_EQ(t, "ab   ");
  // A width below the present length must not cut the text, and the pad to 300 below has to stop
  // at 255 characters.
  PadRight(t, 2);
  EXPECT_EQ(t, "ab   ");
  PadRight(t, 300);
  EXPECT_EQ(t.size(), 255u);

  // The width counts shown characters, not bytes: "`2Hi" at 5 shows two characters, so three
  // spaces are added and the result is 7 bytes long.
  struct Case {
    std::string in;
    int16_t width;
    std::string fit;
  } cases[] = {
      {"`2Hi", 5, "`2Hi   "},
      {"`2Hello`4World", 5, "`2Hello"},  // the code after the fifth character goes
      {"Hello`4World", 6, "Hello`4W"},   // a code before the last shown one stays
      {"`r1ab", 4, "`r1ab  "},           // background codes are three characters
      {"", 3, "   "},
      {"abc", 0, "a"},                   // a width of 0 leaves the first character
      {"abc", -4, "a"},
  };
  for (const Case& c : cases) EXPECT_EQ(FitVisible(c.in, c.width), c.fit) << c.in << " " << c.width;

  std::string cut = "`2Hello`4World";
  // Ten characters show, so a limit of 20 changes nothing and adds no padding. The limit of 7 then
  // works on the same string and keeps "Hello", the code and "Wo".
  CutToVisible(cut, 20);
  EXPECT_EQ(cut, "`2Hello`4World");
  CutToVisible(cut, 7);
  EXPECT_EQ(cut, "`2Hello`4Wo");
  std::string onlyCodes = "`2`4";
  // Codes take no width, so even a limit of 0 leaves a text that consists only of them.
  CutToVisible(onlyCodes, 0);
  EXPECT_EQ(onlyCodes, "`2`4");
  std::string longText(300, 'x');
  EXPECT_EQ(FitVisible(longText, 300).size(), 255u);
}

TEST(TextHelpers, NumbersToText) {
  // The lowest value is written as a subtraction because 2147483648 does not fit a 32-bit int. The
  // -999 row makes sure the sign is not counted as a digit, which would put a comma after it.
  struct Case {
    int32_t value;
    std::string plain, commas;
  } cases[] = {
      {0, "0", "0"},
      {42, "42", "42"},
      {-7, "-7", "-7"},
      {999, "999", "999"},
      {-999, "-999", "-999"},
      {1000, "1000", "1,000"},
      {-1000, "-1000", "-1,000"},
      {-1234, "-1234", "-1,234"},
      {123456, "123456", "123,456"},
      {-123456, "-123456", "-123,456"},
      {1234567, "1234567", "1,234,567"},
      {-123456789, "-123456789", "-123,456,789"},
      {2147483647, "2147483647", "2,147,483,647"},
      {-2147483647 - 1, "-2147483648", "-2,147,483,648"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatInt(c.value), c.plain);
    EXPECT_EQ(FormatCommas(c.value), c.commas);
  }
}

TEST(TextHelpers, ConvertInt32) {
  // Leading spaces, one sign and "$" for hex are accepted, in that order, so "-$10" is 16 negated.
  // A trailing space or a leading tab makes the whole text fail, and leading zeros do not count
  // towards the range.
  struct Case {
    std::string text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"0", true, 0},
      {"  42", true, 42},
      {"+5", true, 5},
      {"-5", true, -5},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999", false, 0},
      {"000000000000000000042", true, 42},
      {"$1F", true, 31},
      {"$1f", true, 31},
      {"-$10", true, -16},
      {"$7FFFFFFF", true, 2147483647},
      {"$FFFFFFFF", true, -1},  // eight hex digits give the whole bit pattern
      {"$100000000", false, 0},
      {"$", false, 0},
      {"$G", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"+-5", false, 0},
      {"42 ", false, 0},
      {"4 2", false, 0},
      {"\t42", false, 0},
      {"1e3", false, 0},
      {"abc", false, 0},
  };
  for (const Case& c : cases) {
    // No row expects 77, so a failed conversion that left v untouched would show up: failure has
    // to store 0.
    int32_t v = 77;
    EXPECT_EQ(ConvertInt32(c.text, v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.value) << '"' << c.text << '"';
  }
}

TEST(TextHelpers, ParseNumber) {
  // Commas are dropped and a minus may stand anywhere: "1,234-" becomes "1234-" and then -1234.
  // Text that cannot be converted gives 0, which a caller cannot tell from a real zero.
  struct Case {
    std::string text;
    int32_t value;
  } cases[] = {
      {"", 0},           {"  42", 42},       {"42 ", 0},       {"abc", 0},
      {"$1F", 31},       {"+5", 5},          {"99999999999", 0}, {"1,234", 1234},
      {"1234", 1234},    {"-1,234", -1234},  {"1,234-", -1234}, {"12-3", -123},
      {"--5", 5},        // the second minus moves into place and stays: the sign of -5
      {"-1-2", -12},     {"2147483647", 2147483647},
      {"-2147483647", -2147483647},
      {"-2147483648", 0},  // the minus is taken off first: 2147483648 is out of range
      {",,,", 0},        {"-$10", -16},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextHelpers, Words) {
  // Words count from 1, and a number below 1 or past the last word gives empty text. The from
  // column keeps the spaces between words but loses those at the end.
  struct Case {
    std::string text;
    int16_t n;
    std::string from, word;
  } cases[] = {
      {"SET  Big Sword ", 1, "SET  Big Sword", "SET"},
      {"SET  Big Sword ", 2, "Big Sword", "Big"},
      {"SET  Big Sword ", 3, "Sword", "Sword"},
      {"SET  Big Sword ", 4, "", ""},
      {"SET  Big Sword ", 0, "", ""},
      {"SET  Big Sword ", -1, "", ""},
      {"A 5 12 SHOW", 3, "12 SHOW", "12"},
      {"   lead  two   spaces  ", 1, "lead  two   spaces", "lead"},
      {"   lead  two   spaces  ", 2, "two   spaces", "two"},
      {"     ", 1, "", ""},
      {"", 1, "", ""},
      {"one", 1, "one", "one"},
      {"a\tb c", 1, "a\tb c", "a\tb"},  // only spaces part words
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextFromWord(c.text, c.n), c.from) << '"' << c.text << "\" " << c.n;
    EXPECT_EQ(WordOfText(c.text, c.n), c.word) << '"' << c.text << "\" " << c.n;
  }
  // The space after "No" makes both answers three characters wide on the screen.
  EXPECT_EQ(YesNoText(true), "`%Yes");
  EXPECT_EQ(YesNoText(false), "`4No ");
}

class ClockHelpers : public ::testing::Test {
 protected:
  void TearDown() override { UseRealClock(); }
};

TEST_F(ClockHelpers, HundredthsAndWaits) {
  UseVirtualClock({2026, 5, 21, 15, 7, 30, 25}, 0);
  // 15:07:30.25 is 54450 seconds and 25 hundredths into the day, so 5445025.
  EXPECT_EQ(ClockHundredths(), ((15 * 60 + 7) * 60 + 30) * 100 + 25);
  int32_t start = ClockHundredths();
  // A wait of zero or less returns the present time without moving the clock.
  EXPECT_EQ(WaitHundredths(0), start);
  EXPECT_EQ(WaitHundredths(-5), start);
  int32_t end = WaitHundredths(50);
  EXPECT_GT(end, start + 50);
  EXPECT_LE(end, start + 52);  // ends shortly after its time
}

TEST_F(ClockHelpers, WaitEndsAfterItsTimeAcrossMidnight) {
  // The count starts again at 0 at midnight, so the end is near 30, not 8640030; a wait that only
  // compared with start plus 50 would never see its end.
  UseVirtualClock({2026, 5, 21, 23, 59, 59, 80}, 1);
  int32_t end = WaitHundredths(50);
  // 20 hundredths before midnight plus 30 after it (and just past).
  EXPECT_GE(end, 30);
  EXPECT_LE(end, 33);
}

TEST(Random, StaysInRange) {
  SeedRandom();
  std::set<int32_t> seen;
  for (int i = 0; i < 1000; ++i) {
    int32_t r = RandomNumber(20);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 20);
    seen.insert(r);
  }
  // With even draws, the chance that 1000 of them miss one of the 20 values is far too small to
  // matter.
  EXPECT_EQ(seen.size(), 20u);
  EXPECT_EQ(RandomNumber(0), 0);
}

}  // namespace
