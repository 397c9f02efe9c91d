#include "tests/support/screen_text.h"

#include <cstdio>

#include "display/chooser.h"
#include "display/console.h"
#include "display/writer.h"

namespace {

void TrimRight(std::string& s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
}

}  // namespace

std::string RowText(int row, int column, int length) {
  std::string text;
  if (row < 1 || row > ScreenRows) return text;
  int end = length < 0 ? ScreenColumns : column + length - 1;
  if (end > ScreenColumns) end = ScreenColumns;
  for (int x = column < 1 ? 1 : column; x <= end; ++x)
    text += Cp437Glyph(Console.cells[row - 1][x - 1].ch);
  TrimRight(text);
  return text;
}

std::vector<std::string> ScreenLines(int first, int last) {
  std::vector<std::string> lines;
  for (int y = first; y <= last; ++y) lines.push_back(RowText(y));
  return lines;
}

std::string ScreenText() {
  std::vector<std::string> lines = ScreenLines();
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) text += "\n";
    text += lines[i];
  }
  return text;
}

std::string CellBytes(int row, int first, int last) {
  std::string s;
  for (int c = first; c <= last; c++) s += char(Console.cells[row - 1][c - 1].ch);
  return s;
}

bool ScreenShows(const std::string& text) {
  std::string all;
  for (int y = 1; y <= ScreenRows; ++y) all += ScreenRowText(y);
  return all.find(text) != std::string::npos;
}

uint8_t AttrAt(int column, int row) { return Console.cells[row - 1][column - 1].attr; }
uint8_t CharAt(int column, int row) { return Console.cells[row - 1][column - 1].ch; }

std::string AttrRun(int row, int column, int length) {
  std::string out;
  for (int x = column; x < column + length && x <= ScreenColumns; ++x) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02X", AttrAt(x, row));
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

void FreshHeadlessConsole() {
  StartHeadlessConsole();
  ClearHeadlessKeys();
  AnsiState = AnsiStateRecord{};
}
