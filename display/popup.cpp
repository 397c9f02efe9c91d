#include "display/popup.h"

#include <cstdint>
#include <vector>

#include "display/console.h"

namespace {

// One saved rectangle of the screen.
struct SavedRectangle {
  int left, top, rows, columns;
  std::vector<Cell> cells;  // rows x columns, row by row
};

std::vector<SavedRectangle> PopupStack;

}  // namespace

void ClearPopupStack() { PopupStack.clear(); }

int PopupDepth() { return int(PopupStack.size()); }
