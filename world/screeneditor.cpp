#include "world/screeneditor.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "display/chooser.h"
#include "display/console.h"
#include "display/keycodes.h"
#include "display/writer.h"
#include "forms/grid.h"
#include "forms/popupform.h"
#include "forms/prompts.h"
#include "text/text.h"
#include "world/hotspots.h"
#include "world/mapscreen.h"
#include "world/refeditor.h"
#include "world/screenfiles.h"
#include "world/worldpaths.h"

BlockBufferRecord BlockBuffer;

namespace {

constexpr uint8_t DownArrowGlyph = 25;

MapCell& CellAt(MapScreen& s, int x, int y) { return s.cells[x - 1][y - 1]; }
const MapCell& CellAt(const MapScreen& s, int x, int y) { return s.cells[x - 1][y - 1]; }

// Writes one cell at the cursor as its glyph and moves on like the console
// does; rows 1..20 never reach the bottom, so nothing scrolls.
void WriteCellGlyph(const MapCell& c) {
  const uint8_t attr = MapCellAttribute(c.foreground, c.background);
  Console.attr = attr;
  int x = Console.cursorX, y = Console.cursorY;
  ConsolePutCell(x, y, Cell{c.character, attr});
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

// The help box: its lines at column 3, the key waited for at (4, 17).
constexpr PopupLine<NoRecord> HelpLines[] = {
    {3, 5, "  `%g = Grass, r = Rocky, w = Water, f = forest           "},
    {3, 6, "  `%<Escape> = text entry mode toggle, z = Edit general screen info"},
    {3, 7, "  `%m = Create/edit a Hot Spot (run ref file, or warp)"},
    {3, 8, "  `%L = Load a screen or import from another map.dat file"},
    {3, 9, "  `%c = put block in buffer, s = copy buffer to block"},
    {3, 10, "  `%S = stamp block in buffer over ENTIRE screen <- be carefull!"},
    {3, 11, "  `%<Space> = Show hotspots, e = edit .REF file associated with spot"},
    {3, 12, "  `%1,2,3,4,5,6,7,8,9,0,!,@,#,$,% = Change foreground color"},
    {3, 13, "  `%Alt-1 through 7 =  Change background color"},
    {3, 14, "  `%h - Makes a block 'hard'.. n - Makes a block 'Not hard'."},
    {3, 15, "  `%b - Blink toggle, H - Show all HARD spots"},
    {3, 17, "  `%Commands ARE case sensitive."},
};

constexpr PopupForm<> HelpForm = {
    .left = 3, .top = 3, .height = 14, .width = 68, .title = "HELP SCREEN", .lines = HelpLines,
    .waitColumn = 4, .waitRow = 17,
};

// What the editor works on: the screen, and the text editor of e.
struct ScreenEdit {
  MapScreen* screen;
  const std::string* editorPath;
};

using ScreenRun = GridRun<ScreenEdit>;

MapCell& CursorCell(ScreenRun& g) { return CellAt(*g.record.screen, g.x, g.y); }

void ShowHotSpots(const MapScreen& screen) {
  for (const HotSpot& h : screen.hotSpots) {
    // A position off the picture is never drawn: the status and prompt
    // rows below it belong to the editor.
    if (h.x > 0 && h.y > 0 && h.x <= MapColumns && h.y <= MapRows) {
      MoveCursor(h.x, h.y);
      WriteCodes("`7`b*");
    }
  }
}

// --- the grid editor's hooks ---

void Status(ScreenRun& g) { ShowCellStatus(*g.record.screen, g.x, g.y); }

void MarkAbove(ScreenRun& g) {
  MoveCursor(int8_t(g.x), int8_t(g.y - 1));
  WriteCodes(std::string("`r2`%") + char(DownArrowGlyph));
  MoveCursor(int8_t(g.x), int8_t(g.y));
}

void UnmarkAbove(ScreenRun& g) { DrawCell(*g.record.screen, g.x, g.y - 1); }

void EndPass(ScreenRun& g) {
  MoveCursor(int8_t(g.x), int8_t(g.y));
  DrawCell(*g.record.screen, g.x, g.y);
  ShowCellStatus(*g.record.screen, g.x, g.y);
}

// Alt-1 to Alt-7 set the background (Alt-1 black, not blue); any other
// extended key changes nothing. Either way the cell and status are redrawn.
GridFollow Extended(ScreenRun& g, uint8_t scan) {
  if (scan >= ScanAlt1 && scan <= ScanAlt7) CursorCell(g).background = Int8(scan == ScanAlt1 ? 0 : scan - ScanAlt1 + 1);
  DrawCell(*g.record.screen, g.x, g.y);
  ShowCellStatus(*g.record.screen, g.x, g.y);
  return GridFollow::NextPass;
}

GridFollow TextKey(ScreenRun& g, uint8_t ch) {
  if (ch == KeyBackspace || ch == KeyEnter) return GridFollow::NextPass;
  if (ch == KeyEscape) {
    g.textEntry = false;
    MoveCursor(1, 23);
    WriteCodes(FitVisible("`r0 ", 79));  // blanks the notice line
    CursorOn();
    return GridFollow::NextPass;
  }
  CursorCell(g).character = ch;
  DrawCell(*g.record.screen, g.x, g.y);
  GridAdvance(g);
  ShowCellStatus(*g.record.screen, g.x, g.y);
  return GridFollow::NextPass;
}

// --- drawing-mode commands ---

GridFollow SetCell(ScreenRun& g) {
  if (const CellCommand* c = FindCellCommand(g.key)) ApplyCellCommand(CursorCell(g), *c);
  return GridFollow::EndPass;
}

GridFollow StartTextEntry(ScreenRun& g) {
  g.textEntry = true;
  CursorBlock();
  MoveCursor(1, 23);
  WriteCodes("`r1  `%Text entry mode - type or hold down Alt and enter ascii value");
  return GridFollow::EndPass;
}

GridFollow ToggleBlink(ScreenRun& g) {
  MapCell& c = CursorCell(g);
  c.foreground = Int8(c.foreground < 16 ? c.foreground + 16 : c.foreground - 16);
  return GridFollow::EndPass;
}

GridFollow CopyCell(ScreenRun& g) {
  const MapCell& c = CursorCell(g);
  BlockBuffer = {c.character, c.foreground, c.background, c.terrain};
  return GridFollow::EndPass;
}

GridFollow PasteCell(ScreenRun& g) {
  CopyFromBuffer(CursorCell(g));
  DrawCell(*g.record.screen, g.x, g.y);
  return GridFollow::EndPass;
}

// S: the answer becomes the key of the pass, so q (or a hang-up) leaves.
GridFollow Stamp(ScreenRun& g) {
  WriteCodes("You sure?");
  const KeyPair answer = ReadKeyPair();
  g.key = answer.ch == 0 && answer.scan == ScanHangUp ? g.form.leaveKey : answer.ch;
  MapScreen& screen = *g.record.screen;
  if (g.key == 'Y')
    for (auto& column : screen.cells)
      for (MapCell& c : column) CopyFromBuffer(c);  // the reserved bytes stay
  DrawMapScreen(screen);
  ShowCellStatus(screen, g.x, g.y);
  return GridFollow::EndPass;
}

GridFollow ShowSpots(ScreenRun& g) {
  ShowHotSpots(*g.record.screen);
  return GridFollow::EndPass;
}

// H: every cell that is not grass shows a red star. The walk over the cells
// leaves the cursor cell at (80, 20).
GridFollow ShowHardCells(ScreenRun& g) {
  const MapScreen& screen = *g.record.screen;
  MoveCursor(1, 1);
  for (int y = 1; y <= MapRows; ++y) {
    for (int x = 1; x <= MapColumns; ++x) {
      const MapCell& c = CellAt(screen, x, y);
      if (c.terrain == TerrainGrass)
        WriteCellGlyph(c);
      else
        WriteCodes("`r0`4*");
    }
  }
  g.x = MapColumns;
  g.y = MapRows;
  MoveCursor(3, 24);
  WriteCodes("`r0`2Ok, so these are the blocks you cannot pass.  Hit a key.");
  ReadKeyPair();
  DrawMapScreen(screen);
  return GridFollow::NextPass;
}

GridFollow EditSpot(ScreenRun& g) {
  // After "A SLIGHT PROBLEM" the editor goes straight on.
  return EditHotSpotAt(*g.record.screen, g.x, g.y) ? GridFollow::EndPass : GridFollow::NextPass;
}

GridFollow EditInfo(ScreenRun& g) {
  EditScreenInfo(*g.record.screen);
  return GridFollow::EndPass;
}

GridFollow EditRef(ScreenRun& g) {
  EditRefFile(*g.record.screen, g.x, g.y, *g.record.editorPath);
  return GridFollow::EndPass;
}

// L: a screen of another file (or of MAP.DAT itself) replaces the current
// one. A file that cannot be read, or a record it does not hold, imports
// nothing and is said on the command line until a key.
GridFollow ImportScreen(ScreenRun& g) {
  MoveCursor(3, 24);
  WriteCodes("`2`r0Load map record from what file? ");
  MapFilePath = FieldFileName(MapFilePath, AskText(40, MapFilePath, 1, 15, MaxPathLength), 40);
  int64_t records = 0;
  std::string problem = ScreenFileProblem(MapFilePath, records);
  if (problem.empty()) {
    MoveCursor(3, 24);
    WriteCodes("`2`r0Ok, fine - what is the physical record # of the map to load? ");
    const int32_t n = AskNumber(5, 0, 1, 15);
    // Record numbers are 16-bit signed; a number beyond them names no record.
    if (n > INT16_MAX)
      problem = FormatInt(n) + " does not fit: 1 to 32767.";
    else if (n > records)
      problem = "That file holds " + FormatCommas(int32_t(std::min<int64_t>(records, INT32_MAX))) +
                (records == 1 ? " map" : " maps") + "; there is no record " + FormatInt(n) + ".";
    else if (n > 0)
      ReadMapScreenFrom(MapFilePath, int16_t(n), *g.record.screen);
  }
  if (!problem.empty()) ShowFileProblem(problem);
  DrawMapScreen(*g.record.screen);
  return GridFollow::EndPass;
}

GridFollow Help(ScreenRun&) {
  RunPopupForm(HelpForm);
  return GridFollow::EndPass;
}

GridFollow Leave(ScreenRun&) { return GridFollow::EndPass; }

constexpr GridCommand<ScreenEdit> OtherCommands[] = {
    {KeyEscape, StartTextEntry}, {'b', ToggleBlink}, {'c', CopyCell},   {'s', PasteCell},   {'S', Stamp},
    {' ', ShowSpots},            {'H', ShowHardCells}, {'m', EditSpot}, {'z', EditInfo},    {'e', EditRef},
    {'L', ImportScreen},         {'?', Help},        {'q', Leave},
};

// The command table: every key of the cell table sets the cell, then the rest.
constexpr auto Commands = [] {
  std::array<GridCommand<ScreenEdit>, std::size(CellCommands) + std::size(OtherCommands)> all{};
  size_t n = 0;
  for (const CellCommand& c : CellCommands) all[n++] = {uint8_t(c.key), SetCell};
  for (const GridCommand<ScreenEdit>& c : OtherCommands) all[n++] = c;
  return all;
}();

constexpr GridForm<ScreenEdit> ScreenGrid = {
    .leaveKey = 'q', .commands = Commands, .status = Status, .markAbove = MarkAbove, .unmarkAbove = UnmarkAbove,
    .extended = Extended, .textKey = TextKey, .endPass = EndPass,
};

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

void DrawMapScreen(const MapScreen& screen) {
  WriteCodes("`r0");
  ConsoleClearScreen();
  MoveCursor(1, 24);
  WriteCodes("`r0`2  Map editor - ? for help");
  MoveCursor(1, 1);
  for (int y = 1; y <= MapRows; ++y)
    for (int x = 1; x <= MapColumns; ++x) WriteCellGlyph(CellAt(screen, x, y));
}

void DrawCell(const MapScreen& screen, int x, int y) {
  MoveCursor(int8_t(x), int8_t(y));
  WriteCellGlyph(CellAt(screen, x, y));
  MoveCursor(int8_t(x), int8_t(y));
}

void ShowCellStatus(const MapScreen& screen, int x, int y) {
  MoveCursor(1, 21);
  WriteCodes(FitVisible("`r1`2X: `%" + FormatCommas(x) + "`2 Y: `%" + FormatCommas(y), 14));
  WriteCodes("`2Type: `%" + FitVisible(TerrainName(CellAt(screen, x, y).terrain), 25));
  MoveCursor(int8_t(x), int8_t(y));
}

void EditMapScreen(MapScreen& screen, const std::string& editorPath) {
  ScreenEdit edit{&screen, &editorPath};
  ScreenRun run(ScreenGrid, edit);
  DrawMapScreen(screen);
  ShowCellStatus(screen, run.x, run.y);
  RunGrid(run);
}
