/*
 * Strips and measures colour codes, trims, pads and cuts strings, converts numbers, picks words,
 * reads the clock and draws random numbers. Width work rests on StripCodes: VisibleLength counts
 * what it leaves, and FitVisible pads and then cuts by that count. ParseNumber cleans its input
 * and leaves the strict conversion to ConvertInt32. The one state kept between calls is the random
 * seed, which SeedRandom sets and RandomNumber advances.
 */
#include "text/text.h"

#include <cstdio>

#include "platform/clock.h"

namespace {

constexpr size_t MaxText = 255;
// 24 * 60 * 60 * 100, the modulus that carries WaitHundredths over midnight.
constexpr int32_t HundredthsPerDay = 8640000;

size_t VisibleLength(std::string_view text) { return StripCodes(text).size(); }

// The program's random generator (a 64-bit linear congruential generator;
// only the sound sweep and similar effects use it).
struct RandomState {
  // Draws made before SeedRandom start from this constant and so repeat on each run.
  uint64_t seed = 0x2545F4914F6CDD1DULL;
};
RandomState Random;

}  // namespace

std::string StripCodes(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '`') {
      out += text[i];
      continue;
    }
    // A backtick that ends the text is dropped alone. "`2Hi" and "`r1Hi" both give "Hi".
    ++i;  // the code character
    if (i < text.size() && (text[i] == 'r' || text[i] == 'R')) ++i;
  }
  return out;
}

std::string FileNameOfPath(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Drops control bytes as well as spaces. The cast keeps bytes from 128 up, which are negative
// where char is signed, from counting as blanks.
void TrimTrailing(std::string& text) {
  while (!text.empty() && uint8_t(text.back()) <= 32) text.pop_back();
}

void TrimLeadingSpaces(std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return;  // empty or spaces only: unchanged
  text.erase(0, first);
}

std::string UpperText(std::string_view text) {
  std::string out(text.substr(0, MaxText));
  for (char& c : out) c = char(UpperChar(uint8_t(c)));
  return out;
}

// Counts bytes, colour codes included, and never shortens: a text already at the target stays as
// it is.
void PadRight(std::string& text, int32_t width) {
  int32_t target = width > int32_t(MaxText) ? int32_t(MaxText) : width;
  if (int32_t(text.size()) < target) text.append(size_t(target) - text.size(), ' ');
}

void CutToVisible(std::string& text, int16_t width) {
  if (int32_t(VisibleLength(text)) <= width) return;
  size_t limit = text.size() < MaxText ? text.size() : MaxText;
  for (size_t n = 1; n <= limit; ++n) {
    // Stops at the shortest prefix that shows width characters, so codes after the last kept
    // character go too: "`2abc" at width 2 becomes "`2ab".
    if (int32_t(VisibleLength(std::string_view(text).substr(0, n))) >= width) {
      text.resize(n);
      return;
    }
  }
  text.resize(limit);
}

std::string FitVisible(std::string_view text, int16_t width) {
  std::string out(text.substr(0, MaxText));
  // Code bytes take no column, so they are added to the padding target: "`2ab" at width 4 has 2 of
  // them and is padded to 6 bytes.
  int32_t codeChars = int32_t(out.size()) - int32_t(VisibleLength(out));
  PadRight(out, codeChars + width);
  CutToVisible(out, width);
  return out;
}

std::string FormatInt(int32_t value) { return std::to_string(value); }

std::string FormatCommas(int32_t value) {
  std::string plain = FormatInt(value);
  bool negative = plain[0] == '-';
  if (plain.size() < 4 || (negative && plain.size() < 5)) return plain;
  std::string reversed;
  int digits = 0;
  size_t stop = negative ? 1 : 0;
  for (size_t i = plain.size(); i > stop; --i) {
    reversed.push_back(plain[i - 1]);
    // The second test prevents a comma before the first digit: 123456 gives "123,456", not
    // ",123,456".
    if (++digits % 3 == 0 && i - 1 > stop) reversed.push_back(',');
  }
  if (negative) reversed.push_back('-');
  return std::string(reversed.rbegin(), reversed.rend());
}

bool ConvertInt32(std::string_view text, int32_t& value) {
  value = 0;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size()) return false;
  uint32_t magnitude = 0;
  if (text[i] == '$') {
    ++i;
    size_t digits = text.size() - i;
    if (digits == 0 || digits > 8) return false;
    for (; i < text.size(); ++i) {
      char c = text[i];
      int d = c >= '0' && c <= '9'   ? c - '0'
              : c >= 'A' && c <= 'F' ? c - 'A' + 10
              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                     : -1;
      if (d < 0) return false;
      magnitude = magnitude * 16 + uint32_t(d);
    }
    // Eight hex digits cover the whole 32-bit pattern ($FFFFFFFF is -1).
    value = int32_t(negative ? 0u - magnitude : magnitude);
    return true;
  }
  uint64_t big = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    big = big * 10 + uint64_t(c - '0');
    // Checked after each digit, so big can't overflow however long the text is. 2147483648 passes
    // here because it is valid after a minus sign.
    if (big > 2147483648ULL) return false;
  }
  if (!negative && big > 2147483647ULL) return false;
  value = negative ? int32_t(0u - uint32_t(big)) : int32_t(big);
  return true;
}

// A minus sign counts wherever it stands: "1,234-" gives -1234. In "--5" the sign left over makes
// ConvertInt32 return -5, which is negated again to 5.
int32_t ParseNumber(std::string_view text) {
  std::string work;
  for (char c : text)
    if (c != ',') work.push_back(c);
  bool negative = false;
  // Each position is visited once: of two adjacent minus signs only the
  // first goes, the second moves into its place and stays.
  for (size_t i = 0; i < work.size(); ++i) {
    if (work[i] == '-') {
      work.erase(i, 1);
      negative = true;
    }
  }
  int32_t value;
  if (!ConvertInt32(work, value)) return 0;
  return negative ? int32_t(0u - uint32_t(value)) : value;
}

namespace {

// Finds word n of text: the word, and for TextFromWord the rest of the line.
std::string PickWord(std::string_view text, int16_t n, bool withRest) {
  if (n < 1) return std::string();
  std::string t(text.substr(0, MaxText));
  TrimLeadingSpaces(t);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // The added space ends the last word like the others; the rest returned below leaves it out.
  t.push_back(' ');
  int count = 1;
  std::string word;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c != ' ') {
      if (i > 0 && t[i - 1] == ' ') ++count;
      word.push_back(c);
      continue;
    }
    if (i == 0 || t[i - 1] == ' ') continue;  // not the end of a word
    if (count == n) {
      if (!withRest) return word;
      return word + t.substr(i, t.size() - 1 - i);
    }
    word.clear();
  }
  return std::string();
}

}  // namespace

std::string TextFromWord(std::string_view text, int16_t n) { return PickWord(text, n, true); }

std::string WordOfText(std::string_view text, int16_t n) { return PickWord(text, n, false); }

// Both texts show three characters, so either one overwrites the other fully.
std::string YesNoText(bool flag) { return flag ? "`%Yes" : "`4No "; }

int32_t ClockHundredths() {
  ClockTime t = ReadClockTime();
  return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.hundredths;
}

int32_t WaitHundredths(int32_t count) {
  int32_t reading = ClockHundredths();
  if (count <= 0) return reading;
  // The elapsed time is summed reading by reading, so the wait ends after
  // its length also when the clock passes midnight and restarts at 0.
  int64_t elapsed = 0;
  int32_t previous = reading;
  // Runs until count + 1 hundredths are seen, since the first reading may fall late in its
  // hundredth.
  while (elapsed <= count) {
    int64_t left = count - elapsed + 1;
    SleepMilliseconds(int(left > 100 ? 1000 : left * 10));
    reading = ClockHundredths();
    // From 8639990 to 5 across midnight this adds 15.
    elapsed += (reading - previous + HundredthsPerDay) % HundredthsPerDay;
    previous = reading;
  }
  return reading;
}

int32_t RandomNumber(int32_t k) {
  // The seed advances even when k is below 1, so such a call still shifts later draws.
  Random.seed = Random.seed * 6364136223846793005ULL + 1442695040888963407ULL;
  if (k <= 0) return 0;
  // Takes the high 31 bits, because the low bits of such a generator repeat after short periods.
  return int32_t((Random.seed >> 33) % uint64_t(k));
}

void SeedRandom() {
  ClockTime t = ReadClockTime();
  Random.seed = uint64_t(ClockHundredths()) * 2654435761ULL + uint64_t(t.day * 31 + t.month);
}
