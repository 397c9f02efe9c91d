#pragma once
#include <cstdint>
#include <span>

#include "display/chooser.h"
#include "display/console.h"
#include "display/keycodes.h"
#include "text/text.h"

// The grid editor: a cursor over a grid of cells (80 x 20 by default) with
// wrap-around, a table of command keys, and hooks for the status line, the
// mark above the cursor, the cell under it and text entry. The screen
// editor and the world map editor run on it. A grid is declared once, as a
// constexpr GridForm<Record> (its size, keys and hooks); a GridRun is the
// state of one run over one record: the cursor cell, the mode and the key.
//
// One pass:
//   1. move to the cursor cell; block cursor (CursorOn, then CursorBlock);
//   2. markAbove, when set and the cursor is below the first row;
//   3. read a key (ReadKeyPair);
//   4. unmarkAbove, when set and the cursor is below the first row;
//   5. a hang-up: the command of leaveKey runs (when there is one) and the
//      editor returns HungUp;
//   6. an arrow key moves the cursor one cell with wrap-around, then moved
//      (when set) and status; next pass. Any other extended key goes to
//      extended (when set), which says what follows;
//   7. an ordinary key: in text entry mode to textKey; else, upper-cased
//      when upperCaseKeys, looked up in the command table (a key without a
//      command does nothing and ends the pass);
//   8. what follows: EndPass runs endPass (when set), then leaves when the
//      current key is leaveKey; NextPass begins the next pass; Leave returns.

enum class GridFollow : uint8_t { EndPass, NextPass, Leave };

template <typename Record>
struct GridRun;

template <typename Record>
struct GridCommand {
  uint8_t key = 0;  // compared with the current key (after upper-casing, if asked)
  GridFollow (*run)(GridRun<Record>& run) = nullptr;
};

template <typename Record>
struct GridForm {
  int columns = 80, rows = 20;
  uint8_t leaveKey = 'q';
  bool upperCaseKeys = false;
  std::span<const GridCommand<Record>> commands = {};
  void (*status)(GridRun<Record>& run) = nullptr;       // the status line
  void (*markAbove)(GridRun<Record>& run) = nullptr;    // draws the mark on (x, y - 1)
  void (*unmarkAbove)(GridRun<Record>& run) = nullptr;  // restores (x, y - 1)
  void (*moved)(GridRun<Record>& run) = nullptr;        // after an arrow key, before status
  GridFollow (*extended)(GridRun<Record>& run, uint8_t scan) = nullptr;
  GridFollow (*textKey)(GridRun<Record>& run, uint8_t ch) = nullptr;
  void (*endPass)(GridRun<Record>& run) = nullptr;      // the common end of a pass
};

// The cursor of a run: the cell, the mode and the current key.
struct GridCursor {
  int x = 1, y = 1;
  bool textEntry = false;  // text entry mode: ordinary keys go to textKey
  uint8_t key = 0;         // the current key (a command may replace it)
};

template <typename Record>
struct GridRun : GridCursor {
  GridRun(const GridForm<Record>& f, Record& r) : form(f), record(r) {}
  const GridForm<Record>& form;
  Record& record;  // what the editor edits
};

enum class GridExit : uint8_t { Left, HungUp };

// The cursor steps, under GridMove and GridAdvance.
namespace grid_core {
void Move(GridCursor& cursor, int columns, int rows, int dx, int dy);
void Advance(GridCursor& cursor, int columns, int rows);
// The step of an arrow key (0, 0 for any other key).
void ArrowStep(uint8_t scan, int& dx, int& dy);
}  // namespace grid_core

// Cursor steps with wrap-around: left of column 1 is the last column,
// above row 1 the last row, and the reverse.
template <typename Record>
void GridMove(GridRun<Record>& run, int dx, int dy) {
  grid_core::Move(run, run.form.columns, run.form.rows, dx, dy);
}
// One cell on in reading order: past the last column to column 1 of the
// next row, past the last cell to (1, 1) (typing in text entry mode).
template <typename Record>
void GridAdvance(GridRun<Record>& run) {
  grid_core::Advance(run, run.form.columns, run.form.rows);
}

// Runs passes until a command leaves. The caller draws the screen and sets
// the run's cursor, mode and key first.
template <typename Record>
GridExit RunGrid(GridRun<Record>& g) {
  const GridForm<Record>& form = g.form;
  auto command = [&form](uint8_t key) -> const GridCommand<Record>* {
    for (const GridCommand<Record>& c : form.commands)
      if (c.key == key) return &c;
    return nullptr;
  };
  for (;;) {
    MoveCursor(int8_t(g.x), int8_t(g.y));
    CursorOn();
    CursorBlock();
    const bool marked = g.y > 1;
    if (marked && form.markAbove) form.markAbove(g);
    const KeyPair k = ReadKeyPair();
    if (marked && form.unmarkAbove) form.unmarkAbove(g);

    if (IsHangUp(k)) {
      // The editor's own way out.
      g.key = form.leaveKey;
      if (const GridCommand<Record>* leave = command(form.leaveKey); leave && leave->run) leave->run(g);
      return GridExit::HungUp;
    }

    GridFollow follow = GridFollow::EndPass;
    if (k.ch == 0) {
      g.key = 0;
      int dx = 0, dy = 0;
      grid_core::ArrowStep(k.scan, dx, dy);
      if (dx != 0 || dy != 0) {
        GridMove(g, dx, dy);
        if (form.moved) form.moved(g);
        if (form.status) form.status(g);
        continue;
      }
      if (form.extended) follow = form.extended(g, k.scan);
    } else if (g.textEntry && form.textKey) {
      g.key = k.ch;
      follow = form.textKey(g, k.ch);
    } else {
      g.key = form.upperCaseKeys ? UpperChar(k.ch) : k.ch;
      if (const GridCommand<Record>* c = command(g.key); c && c->run) follow = c->run(g);
    }

    switch (follow) {
      case GridFollow::EndPass:
        if (form.endPass) form.endPass(g);
        if (g.key == form.leaveKey) return GridExit::Left;
        break;
      case GridFollow::NextPass:
        break;
      case GridFollow::Leave:
        return GridExit::Left;
    }
  }
}

// A run of the grid on the record from cell (1, 1) in drawing mode.
template <typename Record>
GridExit RunGrid(const GridForm<Record>& form, Record& record) {
  GridRun<Record> run(form, record);
  return RunGrid(run);
}
