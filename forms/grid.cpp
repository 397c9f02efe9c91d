/*
 * Steps the grid cursor over 1-based cells; a step past an edge lands on the opposite edge,
 * however large it was.
 */
#include "forms/grid.h"

namespace grid_core {

void Move(GridCursor& g, int columns, int rows, int dx, int dy) {
  g.x += dx;
  g.y += dy;
  if (g.x < 1) g.x = columns;
  if (g.x > columns) g.x = 1;
  if (g.y < 1) g.y = rows;
  if (g.y > rows) g.y = 1;
}

void Advance(GridCursor& g, int columns, int rows) {
  if (++g.x <= columns) return;
  g.x = 1;
  if (++g.y > rows) g.y = 1;
}

// Other keys leave dx and dy untouched, so the caller must zero both first.
void ArrowStep(uint8_t scan, int& dx, int& dy) {
  switch (scan) {
    case ScanUp: dy = -1; break;
    case ScanDown: dy = 1; break;
    case ScanLeft: dx = -1; break;
    case ScanRight: dx = 1; break;
    default: break;
  }
}

}  // namespace grid_core
