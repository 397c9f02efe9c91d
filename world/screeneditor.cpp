#include "world/screeneditor.h"

#include "text/text.h"
#include "display/chooser.h"
#include "display/console.h"
#include "display/input.h"
#include "display/keycodes.h"
#include "display/popup.h"
#include "display/writer.h"
#include "world/worldpaths.h"
#include "world/editkeys.h"
#include "world/hotspots.h"
#include "world/mapscreen.h"
#include "world/refeditor.h"
#include "world/screenfiles.h"

BlockBufferRecord BlockBuffer;

namespace {

constexpr int MapColumns = 80;
constexpr int MapRows = 20;
constexpr uint8_t DownArrowGlyph = 25;

MapCell& CellAt(int x, int y) { return CurrentScreen.cells[x - 1][y - 1]; }

// Writes one cell at the cursor as its glyph and moves on like the console
// does; rows 1..20 never reach the bottom, so nothing scrolls.
void WriteCellGlyph(const MapCell& c) {
  const uint8_t attr = MapCellAttribute(c.foreground, c.background);
  Console.attr = attr;
  int x = Console.cursorX, y = Console.cursorY;
  if (x >= 1 && x <= ScreenColumns && y >= 1 && y <= ScreenRows) Console.cells[y - 1][x - 1] = Cell{c.character, attr};
  if (++x > ScreenColumns) {
    x = 1;
    if (y < ScreenRows) ++y;
  }
  Console.cursorX = x;
  Console.cursorY = y;
}

// What a drawing-mode key does to the cursor cell; -1 leaves a value alone.
struct CellCommand {
  char key;
  int foreground, background, character, terrain;
};

constexpr CellCommand CellCommands[] = {
    {'`', 0, -1, -1, -1},  {'1', 1, -1, -1, -1},  {'2', 2, -1, -1, -1},   {'3', 3, -1, -1, -1},
    {'4', 4, -1, -1, -1},  {'5', 5, -1, -1, -1},  {'6', 6, -1, -1, -1},   {'7', 7, -1, -1, -1},
    {'8', 8, -1, -1, -1},  {'9', 9, -1, -1, -1},  {'0', 10, -1, -1, -1},  {'!', 11, -1, -1, -1},
    {'@', 12, -1, -1, -1}, {'#', 13, -1, -1, -1}, {'$', 14, -1, -1, -1},  {'%', 15, -1, -1, -1},
    {'^', 16, -1, -1, -1},
    {'g', 14, 2, 32, TerrainGrass},   // grass
    {'r', 8, 2, 239, TerrainRocky},   // rocky
    {'f', 10, 2, 6, TerrainForest},   // forest
    {'w', 9, 1, 219, TerrainWater},   // water: the only way to background 1
    {'i', -1, -1, -1, TerrainUnpassable},
    {'h', -1, -1, -1, TerrainUnpassable},  // makes the cell hard
    {'n', -1, -1, -1, TerrainGrass},       // makes the cell not hard
};

const CellCommand* FindCellCommand(uint8_t key) {
  for (const CellCommand& c : CellCommands)
    if (uint8_t(c.key) == key) return &c;
  return nullptr;
}

void ApplyCellCommand(MapCell& cell, const CellCommand& c) {
  if (c.foreground >= 0) cell.foreground = Int8(c.foreground);
  if (c.background >= 0) cell.background = Int8(c.background);
  if (c.character >= 0) cell.character = Byte(c.character);
  if (c.terrain >= 0) cell.terrain = Byte(c.terrain);
}

void CopyFromBuffer(MapCell& cell) {
  cell.character = BlockBuffer.character;
  cell.foreground = BlockBuffer.foreground;
  cell.background = BlockBuffer.background;
  cell.terrain = BlockBuffer.terrain;
}

constexpr const char* HelpLines[] = {
    "  `%g = Grass, r = Rocky, w = Water, f = forest           ",
    "  `%<Escape> = text entry mode toggle, z = Edit general screen info",
    "  `%m = Create/edit a Hot Spot (run ref file, or warp)",
    "  `%L = Load a screen or import from another map.dat file",
    "  `%c = put block in buffer, s = copy buffer to block",
    "  `%S = stamp block in buffer over ENTIRE screen <- be carefull!",
    "  `%<Space> = Show hotspots, e = edit .REF file associated with spot",
    "  `%1,2,3,4,5,6,7,8,9,0,!,@,#,$,% = Change foreground color",
    "  `%Alt-1 through 7 =  Change background color",
    "  `%h - Makes a block 'hard'.. n - Makes a block 'Not hard'.",
    "  `%b - Blink toggle, H - Show all HARD spots",
};

void ShowHelp() {
  OpenPopup(3, 3, 14, 68, 10, 9, 1, "HELP SCREEN", 0);
  int row = 5;
  for (const char* line : HelpLines) {
    MoveCursor(3, int8_t(row++));
    WriteCodes(line);
  }
  MoveCursor(3, 17);
  WriteCodes("  `%Commands ARE case sensitive.");
  MoveCursor(4, 17);
  ReadWorldKey();
  WriteCodes("`r0");
  ClosePopup();
}

void ShowHotSpots() {
  for (const HotSpot& h : CurrentScreen.hotSpots) {
    // A position off the picture is never drawn: the status and prompt
    // rows below it belong to the editor.
    if (h.x > 0 && h.y > 0 && h.x <= MapColumns && h.y <= MapRows) {
      MoveCursor(h.x, h.y);
      WriteCodes("`7`b*");
    }
  }
}

// H: every cell that is not grass shows a red star. Leaves the cursor cell
// at (80, 20), where the walk over the cells ended.
void ShowHardCells(int& x, int& y) {
  MoveCursor(1, 1);
  for (y = 1; y <= MapRows; ++y) {
    for (x = 1; x <= MapColumns; ++x) {
      const MapCell& c = CellAt(x, y);
      if (c.terrain == TerrainGrass)
        WriteCellGlyph(c);
      else
        WriteCodes("`r0`4*");
    }
  }
  x = MapColumns;
  y = MapRows;
  MoveCursor(3, 24);
  WriteCodes("`r0`2Ok, so these are the blocks you cannot pass.  Hit a key.");
  ReadWorldKey();
  DrawMapScreen();
}

// L: a screen of another file (or of MAP.DAT itself) replaces the current
// one. A file or record that is not there imports nothing.
void ImportScreen() {
  MoveCursor(3, 24);
  WriteCodes("`2`r0Load map record from what file? ");
  MapFilePath = InputField(0, 0, 40, 1, 15, MapFilePath);
  MoveCursor(3, 24);
  WriteCodes("`2`r0Ok, fine - what is the physical record # of the map to load? ");
  const int32_t n = InputNumber(0, 0, 5, 1, 15, 0);
  // Record numbers are 16-bit signed; a number beyond them names no record.
  if (n > 0 && n <= INT16_MAX && !MapRecordMissing(MapFilePath, n)) ReadMapScreenFrom(MapFilePath, int16_t(n));
  DrawMapScreen();
}

void LeaveTextEntry() {
  MoveCursor(1, 23);
  WriteCodes(FitVisible("`r0 ", 79));
  CursorOn();
}

void MoveWrapped(int& x, int& y, uint8_t scan) {
  switch (scan) {
    case ScanUp: y = y == 1 ? MapRows : y - 1; break;
    case ScanDown: y = y == MapRows ? 1 : y + 1; break;
    case ScanLeft: x = x == 1 ? MapColumns : x - 1; break;
    case ScanRight: x = x == MapColumns ? 1 : x + 1; break;
  }
}

bool IsArrow(uint8_t scan) { return scan == ScanUp || scan == ScanDown || scan == ScanLeft || scan == ScanRight; }

}  // namespace

uint8_t MapCellAttribute(int8_t foreground, int8_t background) {
  const uint8_t fg = uint8_t(foreground), bg = uint8_t(background);
  return uint8_t((bg & 7) * 16 + (fg & 15) + ((fg & 0xF0) != 0 ? 128 : 0));
}

std::string TerrainName(uint8_t terrain) {
  static constexpr const char* Names[] = {"Unpassable", "Grass", "Rocky", "Water", "Ocean", "Forest"};
  if (terrain <= TerrainForest) return Names[terrain];
  return "Unknown " + FormatInt(terrain);
}

void DrawMapScreen() {
  WriteCodes("`r0");
  ConsoleClearScreen();
  MoveCursor(1, 24);
  WriteCodes("`r0`2  Map editor - ? for help");
  MoveCursor(1, 1);
  for (int y = 1; y <= MapRows; ++y)
    for (int x = 1; x <= MapColumns; ++x) WriteCellGlyph(CellAt(x, y));
}

void DrawCell(int x, int y) {
  MoveCursor(int8_t(x), int8_t(y));
  WriteCellGlyph(CellAt(x, y));
  MoveCursor(int8_t(x), int8_t(y));
}

void ShowCellStatus(int x, int y) {
  MoveCursor(1, 21);
  WriteCodes(FitVisible("`r1`2X: `%" + FormatCommas(x) + "`2 Y: `%" + FormatCommas(y), 14));
  WriteCodes("`2Type: `%" + FitVisible(TerrainName(CellAt(x, y).terrain), 25));
  MoveCursor(int8_t(x), int8_t(y));
}

void EditMapScreen(const std::string& editorPath) {
  DrawMapScreen();
  bool textEntry = false;
  int x = 1, y = 1;
  ShowCellStatus(x, y);
  for (;;) {
    MoveCursor(int8_t(x), int8_t(y));
    CursorOn();
    CursorBlock();
    if (y > 1) {
      MoveCursor(int8_t(x), int8_t(y - 1));
      WriteCodes(std::string("`r2`%") + char(DownArrowGlyph));
      MoveCursor(int8_t(x), int8_t(y));
    }
    KeyPair key = ReadWorldKey();
    if (y > 1) DrawCell(x, y - 1);
    if (IsHangUp(key)) return;  // the way out; the caller saves the screen
    MapCell& cell = CellAt(x, y);

    if (key.ch == 0) {
      if (IsArrow(key.scan)) {
        MoveWrapped(x, y, key.scan);
      } else {
        // Alt-1 is black, not blue; Alt-2 .. Alt-7 are their numbers.
        if (key.scan >= ScanAlt1 && key.scan <= ScanAlt7)
          cell.background = Int8(key.scan == ScanAlt1 ? 0 : key.scan - ScanAlt1 + 1);
        DrawCell(x, y);
      }
      ShowCellStatus(x, y);
      continue;
    }

    if (textEntry) {
      if (key.ch == KeyBackspace || key.ch == KeyEnter) continue;
      if (key.ch == KeyEscape) {
        textEntry = false;
        LeaveTextEntry();
        continue;
      }
      cell.character = key.ch;
      DrawCell(x, y);
      if (++x > MapColumns) {
        x = 1;
        y = y == MapRows ? 1 : y + 1;
      }
      ShowCellStatus(x, y);
      continue;
    }

    uint8_t current = key.ch;
    if (const CellCommand* c = FindCellCommand(key.ch)) {
      ApplyCellCommand(cell, *c);
    } else {
      switch (key.ch) {
        case KeyEscape:
          textEntry = true;
          CursorBlock();
          MoveCursor(1, 23);
          WriteCodes("`r1  `%Text entry mode - type or hold down Alt and enter ascii value");
          break;
        case 'b':
          cell.foreground = Int8(cell.foreground < 16 ? cell.foreground + 16 : cell.foreground - 16);
          break;
        case 'c':
          BlockBuffer = {cell.character, cell.foreground, cell.background, cell.terrain};
          break;
        case 's':
          CopyFromBuffer(cell);
          DrawCell(x, y);
          break;
        case 'S': {
          WriteCodes("You sure?");
          const KeyPair answer = ReadWorldKey();
          // The answer is the key of this pass: q leaves, and so does a hang-up.
          current = IsHangUp(answer) ? uint8_t('q') : answer.ch;
          if (current == 'Y')
            for (auto& column : CurrentScreen.cells)
              for (MapCell& c : column) CopyFromBuffer(c);
          DrawMapScreen();
          ShowCellStatus(x, y);
          break;
        }
        case ' ':
          ShowHotSpots();
          break;
        case 'H':
          ShowHardCells(x, y);
          continue;  // straight to the next pass
        case 'm':
          if (!EditHotSpotAt(x, y)) continue;
          break;
        case 'z':
          EditScreenInfo();
          break;
        case 'e':
          EditRefFile(x, y, editorPath);
          break;
        case 'L':
          ImportScreen();
          break;
        case '?':
          ShowHelp();
          break;
      }
    }
    MoveCursor(int8_t(x), int8_t(y));
    DrawCell(x, y);
    ShowCellStatus(x, y);
    if (current == 'q') return;
  }
}
