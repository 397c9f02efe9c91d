#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Screen rows of the console as UTF-8 text, so that an expected screen in a
// test reads like the screen itself.

// Row `row` (1-based) from `column` on, `length` cells (to the end when -1),
// trailing spaces dropped.
std::string RowText(int row, int column = 1, int length = -1);
// Rows first..last, each as RowText, trailing empty rows kept.
std::vector<std::string> ScreenLines(int first = 1, int last = 25);
// The whole screen as one text: rows joined with "\n", trailing spaces of each
// row and empty rows at the end dropped.
std::string ScreenText();
// Whether the screen shows the text, also where it runs on over a row end.
bool ScreenShows(const std::string& text);
// The character bytes (CP437, as stored) of cells first..last of a row.
std::string CellBytes(int row, int first, int last);
// Attribute byte and character byte of one cell (column, row 1-based).
uint8_t AttrAt(int column, int row);
uint8_t CharAt(int column, int row);
// Attributes of `length` cells from (column, row) as two-digit upper-case
// hex, separated by spaces: "0F 0F 1F".
std::string AttrRun(int row, int column, int length);
// A fresh headless console (cleared, cursor 1,1, no keys) with the ANSI
// state and the chooser position back at program start.
void FreshHeadlessConsole();
