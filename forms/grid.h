#pragma once
#include <cstdint>
#include <span>

// The grid editor: a cursor over a grid of cells (80 x 20 by default) with
// wrap-around, a table of command keys, and hooks for the status line, the
// mark above the cursor, the cell under it and text entry. The screen
// editor and the world map editor run on it.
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

struct GridEditor;

struct GridCommand {
  uint8_t key = 0;  // compared with the current key (after upper-casing, if asked)
  GridFollow (*run)(GridEditor& editor) = nullptr;
};

struct GridEditor {
  int x = 1, y = 1;          // the cursor cell
  int columns = 80, rows = 20;
  bool textEntry = false;    // text entry mode: ordinary keys go to textKey
  uint8_t key = 0;           // the current key (a command may replace it)
  uint8_t leaveKey = 'q';
  bool upperCaseKeys = false;
  void* record = nullptr;    // what the editor edits
  std::span<const GridCommand> commands = {};
  void (*status)(GridEditor& editor) = nullptr;      // the status line
  void (*markAbove)(GridEditor& editor) = nullptr;   // draws the mark on (x, y - 1)
  void (*unmarkAbove)(GridEditor& editor) = nullptr; // restores (x, y - 1)
  void (*moved)(GridEditor& editor) = nullptr;       // after an arrow key, before status
  GridFollow (*extended)(GridEditor& editor, uint8_t scan) = nullptr;
  GridFollow (*textKey)(GridEditor& editor, uint8_t ch) = nullptr;
  void (*endPass)(GridEditor& editor) = nullptr;     // the common end of a pass
};

enum class GridExit : uint8_t { Left, HungUp };

// Runs passes until a command leaves. The caller draws the screen and sets
// the cursor, mode and key first.
GridExit RunGridEditor(GridEditor& editor);

// Cursor steps with wrap-around: left of column 1 is the last column,
// above row 1 the last row, and the reverse.
void GridMove(GridEditor& editor, int dx, int dy);
// One cell on in reading order: past the last column to column 1 of the
// next row, past the last cell to (1, 1) (typing in text entry mode).
void GridAdvance(GridEditor& editor);
