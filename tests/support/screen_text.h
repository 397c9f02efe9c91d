#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "display/console.h"

// The screen as text, so that an expected screen in a test reads like the
// screen itself. One family of helpers: each reads a ScreenShot (the screen
// at one moment, such as a key wait of an editor run), and the free function
// of the same name reads the console's screen now. Rows and columns are
// 1-based; text is UTF-8.

struct ScreenShot {
  Cell cells[ScreenRows][ScreenColumns];
  int cursorX = 1, cursorY = 1;
  CursorShape cursorShape = CursorShape::Underline;

  // Row `row` from `column` on, `length` cells (to the end when -1),
  // trailing spaces dropped.
  std::string RowText(int row, int column = 1, int length = -1) const;
  // `length` cells from (column, row), spaces kept.
  std::string Text(int column, int row, int length) const;
  // Rows first..last, each as RowText, trailing empty rows kept.
  std::vector<std::string> ScreenLines(int first = 1, int last = ScreenRows) const;
  // The whole screen as one text: rows joined with "\n", trailing spaces of
  // each row and empty rows at the end dropped.
  std::string ScreenText() const;
  // Whether the screen shows the text, also where it runs on over a row end.
  bool ScreenShows(std::string_view text) const;
  // The character bytes (CP437, as stored) of cells first..last of a row.
  std::string CellBytes(int row, int first, int last) const;
  // Attribute byte and character byte of one cell.
  uint8_t AttrAt(int column, int row) const;
  uint8_t CharAt(int column, int row) const;
  // Attributes of `length` cells from (column, row) as two-digit upper-case
  // hex, separated by spaces: "0F 0F 1F".
  std::string AttrRun(int row, int column, int length) const;
};

// The console's screen, cursor and cursor shape now.
ScreenShot ScreenNow();

// The same helpers on the screen now.
inline std::string RowText(int row, int column = 1, int length = -1) {
  return ScreenNow().RowText(row, column, length);
}
inline std::vector<std::string> ScreenLines(int first = 1, int last = ScreenRows) {
  return ScreenNow().ScreenLines(first, last);
}
inline std::string ScreenText() { return ScreenNow().ScreenText(); }
inline bool ScreenShows(std::string_view text) { return ScreenNow().ScreenShows(text); }
inline std::string CellBytes(int row, int first, int last) { return ScreenNow().CellBytes(row, first, last); }
inline uint8_t AttrAt(int column, int row) { return Console.cells[row - 1][column - 1].attr; }
inline uint8_t CharAt(int column, int row) { return Console.cells[row - 1][column - 1].ch; }
inline std::string AttrRun(int row, int column, int length) { return ScreenNow().AttrRun(row, column, length); }

// A fresh headless console (cleared, cursor 1,1, no keys) with the ANSI
// state and the chooser position back at program start.
void FreshHeadlessConsole();
