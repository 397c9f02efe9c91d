#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Text, number and clock helpers, below the display: they write nothing.
// Texts are CP437 byte strings of at most 255 characters; a result that
// would grow longer keeps its first 255.

// The text without its colour codes (a backtick and one character; "`r"
// and "`R" take one more).
std::string StripCodes(std::string_view text);
// The last component of a path: what follows its last "/".
std::string FileNameOfPath(std::string_view path);

void TrimTrailing(std::string& text);
void TrimLeadingSpaces(std::string& text);
std::string UpperText(std::string_view text);
// a to z upper-cased; any other byte as it is.
constexpr uint8_t UpperChar(uint8_t c) { return c >= 'a' && c <= 'z' ? uint8_t(c - 32) : c; }
void PadRight(std::string& text, int32_t width);
void CutToVisible(std::string& text, int16_t width);
std::string FitVisible(std::string_view text, int16_t width);
std::string FormatInt(int32_t value);
std::string FormatCommas(int32_t value);
int32_t ParseNumber(std::string_view text);
// The 32-bit conversion under ParseNumber and InputNumber: leading spaces,
// one sign, decimal digits or "$" and at most 8 hex digits, nothing after;
// false (and 0) for anything else or a value out of range.
bool ConvertInt32(std::string_view text, int32_t& value);
std::string TextFromWord(std::string_view text, int16_t n);
std::string WordOfText(std::string_view text, int16_t n);
std::string YesNoText(bool flag);
int32_t ClockHundredths();
int32_t WaitHundredths(int32_t count);
void SeedRandom();  // from the clock, at start-up
// A random number from 0 to k - 1 (0 when k < 1), from the seeded generator.
int32_t RandomNumber(int32_t k);
