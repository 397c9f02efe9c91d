/*
 * Copies the headless console's cells and cursor into a ScreenShot and turns copied cells into
 * UTF-8 text, raw bytes or attribute hex for tests to compare. ScreenNow takes the copy, so later
 * drawing leaves a shot unchanged. RowText feeds ScreenLines and that feeds ScreenText, while Text
 * feeds ScreenShows. Callers count rows and columns from 1, the cell array from 0 with the row
 * first. Only RowText checks its row; the other readers need a row that is on the screen.
 */
#include "tests/support/screen_text.h"

#include <cstdio>

#include "display/chooser.h"
#include "display/writer.h"

std::string ScreenShot::RowText(int row, int column, int length) const {
  std::string text;
  if (row < 1 || row > ScreenRows) return text;
  // The end is inclusive: column 3 with length 4 reads cells 3 to 6.
  int end = length < 0 ? ScreenColumns : column + length - 1;
  if (end > ScreenColumns) end = ScreenColumns;
  for (int x = column < 1 ? 1 : column; x <= end; ++x) text += Cp437Glyph(cells[row - 1][x - 1].ch);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string ScreenShot::Text(int column, int row, int length) const {
  std::string text;
  for (int x = column; x < column + length && x <= ScreenColumns; ++x)
    text += Cp437Glyph(cells[row - 1][x - 1].ch);
  return text;
}

std::vector<std::string> ScreenShot::ScreenLines(int first, int last) const {
  std::vector<std::string> lines;
  for (int y = first; y <= last; ++y) lines.push_back(RowText(y));
  return lines;
}

std::string ScreenShot::ScreenText() const {
  std::vector<std::string> lines = ScreenLines();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\n";
    text += lines[i];
  }
  return text;
}

bool ScreenShot::ScreenShows(std::string_view text) const {
  std::string all;
  // Text keeps trailing spaces, so each row adds its full width and a match over a row end means
  // truly adjoining cells.
  for (int y = 1; y <= ScreenRows; ++y) all += Text(1, y, ScreenColumns);
  return all.find(text) != std::string::npos;
}

std::string ScreenShot::CellBytes(int row, int first, int last) const {
  std::string s;
  for (int c = first; c <= last; c++) s += char(cells[row - 1][c - 1].ch);
  return s;
}

uint8_t ScreenShot::AttrAt(int column, int row) const { return cells[row - 1][column - 1].attr; }
uint8_t ScreenShot::CharAt(int column, int row) const { return cells[row - 1][column - 1].ch; }

std::string ScreenShot::AttrRun(int row, int column, int length) const {
  std::string out;
  for (int x = column; x < column + length && x <= ScreenColumns; ++x) {
    // Two hex digits and the terminating zero take three of these bytes.
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", AttrAt(x, row));
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

ScreenShot ScreenNow() {
  ScreenShot shot;
  for (int y = 0; y < ScreenRows; ++y)
    for (int x = 0; x < ScreenColumns; ++x) shot.cells[y][x] = Console.cells[y][x];
  shot.cursorX = Console.cursorX;
  shot.cursorY = Console.cursorY;
  shot.cursorShape = Console.cursorShape;
  return shot;
}

void FreshHeadlessConsole() {
  StartHeadlessConsole();
  ClearHeadlessKeys();
  AnsiState = AnsiStateRecord{};
}
