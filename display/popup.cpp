#include "display/popup.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

#include "display/console.h"
#include "display/writer.h"
#include "platform/exit.h"

namespace {

// One saved rectangle of the screen, linked to the one saved before it.
// Cells outside the screen are kept as blanks and never written back.
struct SavedRectangle {
  int left, top, rows, columns;
  Cell* cells;  // rows x columns, row by row
  SavedRectangle* below;
};

SavedRectangle* PopupStack = nullptr;
int PopupCount = 0;

bool OnScreen(int column, int row) {
  return column >= 1 && column <= ScreenColumns && row >= 1 && row <= ScreenRows;
}

const Cell& ScreenCell(int column, int row) { return Console.cells[row - 1][column - 1]; }

// Pushes a copy of the rectangle; false when there is no memory for it.
bool SaveRectangle(int left, int top, int rows, int columns) {
  rows = std::max(rows, 0);
  columns = std::max(columns, 0);
  auto* entry = new (std::nothrow) SavedRectangle{left, top, rows, columns, nullptr, PopupStack};
  if (entry == nullptr) return false;
  size_t count = size_t(rows) * size_t(columns);
  entry->cells = new (std::nothrow) Cell[count > 0 ? count : 1];
  if (entry->cells == nullptr) {
    delete entry;
    return false;
  }
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < columns; c++) {
      int column = left + c, row = top + r;
      entry->cells[size_t(r) * size_t(columns) + size_t(c)] =
          OnScreen(column, row) ? ScreenCell(column, row) : Cell{' ', 0x07};
    }
  }
  PopupStack = entry;
  PopupCount++;
  return true;
}

void DropTop() {
  SavedRectangle* entry = PopupStack;
  PopupStack = entry->below;
  PopupCount--;
  delete[] entry->cells;
  delete entry;
}

// Clears a rectangle of the screen in the current attribute through a
// window; the part outside the screen is left out.
void ClearArea(int left, int top, int right, int bottom) {
  left = std::max(left, 1);
  top = std::max(top, 1);
  right = std::min(right, ScreenColumns);
  bottom = std::min(bottom, ScreenRows);
  if (left > right || top > bottom) return;
  ConsoleSetWindow(left, top, right, bottom);
  ConsoleClearScreen();
}

void PutFrameChar(int column, int row, uint8_t ch) {
  ConsolePutCell(column, row, Cell{ch, Console.attr});
}

void DarkenCell(int column, int row) {
  if (!OnScreen(column, row)) return;
  Cell c = ScreenCell(column, row);
  c.attr &= 0x07;
  ConsolePutCell(column, row, c);
}

}  // namespace

void OpenPopup(int left, int top, int height, int width, int foreground, int /*ignored*/,
               int background, std::string_view title, int noShadow) {
  const int x = left, y = top, h = height, w = width;
  std::string_view t = title.substr(0, 30);

  if (!SaveRectangle(x - 2, y - 1, h + 3, w + 5)) HaltWithLines({"Program out of memory"});

  // Opening effect: the box grows from its middle. Narrow boxes grow slowly
  // enough to be seen.
  SetForeground(foreground);
  SetBackground(background == 0 ? 7 : background);
  int wl = x + w / 2, wt = y + h / 2, wr = wl + 1, wb = wt + 1;
  do {
    ClearArea(wl, wt, wr, wb);
    if (w < 20) ConsolePause(20);
    // Edges stop at the box even when it has no inner row or column, where
    // the start window already lies past the far edge.
    if (wl > x) wl--;
    if (wr < x + w) wr++;
    if (wt > y) wt--;
    if (wb < y + h) wb++;
  } while (!(wr - wl >= w && wb - wt >= h));

  SetBackground(background);
  ClearArea(x - 1, y, x + w, y + h);
  SetForeground(foreground);

  // The frame goes straight into the cells, so a corner in the last column
  // never wraps or scrolls the screen.
  ConsoleSetWindow(1, 1, ScreenColumns, ScreenRows - 1);
  PutFrameChar(x - 2, y - 1, 218);
  PutFrameChar(x - 2, y + h, 192);
  for (int c = x - 1; c <= x + w; c++) {
    PutFrameChar(c, y - 1, 196);
    PutFrameChar(c, y + h, 196);
  }
  PutFrameChar(x + w + 1, y - 1, 191);
  PutFrameChar(x + w + 1, y + h, 217);
  for (int r = y; r < y + h; r++) {
    PutFrameChar(x - 2, r, 179);
    PutFrameChar(x + w + 1, r, 179);
  }

  if (noShadow == 0) {
    for (int r = y; r <= y + h + 1; r++) DarkenCell(x + w + 2, r);
    for (int c = x - 1; c <= x + w + 1; c++) DarkenCell(c, y + h + 1);
  }

  if (!t.empty()) {
    SetForeground(foreground);
    ConsoleGotoXY(x - 1 + (w - int(t.size())) / 2, y - 1);
    ConsoleWriteChar(' ');
    ConsoleWriteText(t);
    ConsoleWriteChar(' ');
  }
  ConsoleSetWindow(1, 1, ScreenColumns, ScreenRows);
}

void ClosePopup() {
  if (PopupStack == nullptr) return;
  const SavedRectangle& e = *PopupStack;
  for (int r = 0; r < e.rows; r++) {
    for (int c = 0; c < e.columns; c++) {
      int column = e.left + c, row = e.top + r;
      ConsolePutCell(column, row, e.cells[size_t(r) * size_t(e.columns) + size_t(c)]);
    }
  }
  DropTop();
}

void OpenLineBox(std::string_view text) {
  text = text.substr(0, size_t(LineBoxWidth));
  const int width = int(text.size());
  // The frame stands two columns left of the text and one right of it.
  const int left = (ScreenColumns - (width + 4)) / 2 + 3;
  OpenPopup(left, 12, 1, width, 15, 0, 4, "", 1);
  ConsoleGotoXY(left, 12);
  ConsoleWriteText(text);
}

void ShowNotice(std::string_view text) {
  OpenLineBox(text);
  ReadKeyPair();  // the whole key, so an arrow leaves no scan code behind
  ClosePopup();
}

void ClearPopupStack() {
  while (PopupStack != nullptr) DropTop();
}

int PopupDepth() { return PopupCount; }
