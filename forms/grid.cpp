/*
 * Runs a cursor over a grid of cells, reading one key at a time and passing it to the hook or
 * command that handles it. What lasts from pass to pass is in the GridEditor, so hooks and
 * commands steer the loop by changing its members and by the GridFollow they return.
 */
#include "forms/grid.h"

#include "display/chooser.h"
#include "display/console.h"
#include "display/keycodes.h"
#include "text/text.h"

namespace {

const GridCommand* FindCommand(const GridEditor& g, uint8_t key) {
  for (const GridCommand& c : g.commands)
    if (c.key == key) return &c;
  return nullptr;
}

}  // namespace

// A step past an edge lands on the opposite edge, whatever its size: with 80 columns, x = 80 and
// dx = 5 gives 1, not 5.
void GridMove(GridEditor& g, int dx, int dy) {
  g.x += dx;
  g.y += dy;
  if (g.x < 1) g.x = g.columns;
  if (g.x > g.columns) g.x = 1;
  if (g.y < 1) g.y = g.rows;
  if (g.y > g.rows) g.y = 1;
}

void GridAdvance(GridEditor& g) {
  if (++g.x <= g.columns) return;
  g.x = 1;
  if (++g.y > g.rows) g.y = 1;
}

GridExit RunGridEditor(GridEditor& g) {
  for (;;) {
    MoveCursor(int8_t(g.x), int8_t(g.y));
    CursorOn();
    CursorBlock();
    const bool marked = g.y > 1;
    if (marked && g.markAbove) g.markAbove(g);
    KeyPair k = ReadKeyPair();
    // Comes before the key is acted on, while x and y still name the cell that was marked.
    if (marked && g.unmarkAbove) g.unmarkAbove(g);

    if (IsHangUp(k)) {
      // The editor's own way out.
      g.key = g.leaveKey;
      if (const GridCommand* leave = FindCommand(g, g.leaveKey); leave && leave->run) leave->run(g);
      return GridExit::HungUp;
    }

    GridFollow follow = GridFollow::EndPass;
    if (k.ch == 0) {
      // Cleared so that an earlier key is not taken for leaveKey at the end of this pass.
      g.key = 0;
      int dx = 0, dy = 0;
      switch (k.scan) {
        case ScanUp: dy = -1; break;
        case ScanDown: dy = 1; break;
        case ScanLeft: dx = -1; break;
        case ScanRight: dx = 1; break;
        default: break;
      }
      if (dx != 0 || dy != 0) {
        GridMove(g, dx, dy);
        if (g.moved) g.moved(g);
        if (g.status) g.status(g);
        continue;
      }
      if (g.extended) follow = g.extended(g, k.scan);
    } else if (g.textEntry && g.textKey) {
      g.key = k.ch;
      follow = g.textKey(g, k.ch);
    } else {
      g.key = g.upperCaseKeys ? UpperChar(k.ch) : k.ch;
      if (const GridCommand* c = FindCommand(g, g.key); c && c->run) follow = c->run(g);
    }

    switch (follow) {
      case GridFollow::EndPass:
        if (g.endPass) g.endPass(g);
        // Read after the command and endPass have run, so a key they put there counts.
        if (g.key == g.leaveKey) return GridExit::Left;
        break;
      case GridFollow::NextPass:
        break;
      case GridFollow::Leave:
        return GridExit::Left;
    }
  }
}
