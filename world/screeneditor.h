#pragma once
#include <cstdint>
#include <string>

#include "world/mapscreen.h"

// The screen editor: paints a screen cell by cell in two modes
// (drawing and text entry), with a one-cell copy buffer, the stamp, the
// import of a screen from another file, the hot spot and screen information
// forms and the sysop's text editor on a hot spot's .REF file. It writes no
// file itself; the world map editor saves the screen when it returns.

// The copy buffer of the c, s and S commands; lives for the program's run.
struct BlockBufferRecord {
  uint8_t character = 0;
  int8_t foreground = 0;
  int8_t background = 0;
  uint8_t terrain = 0;
};
extern BlockBufferRecord BlockBuffer;

// Rows 1..20 from the screen, the title on row 24. The cells go straight
// into the console as glyphs, so no character of a cell acts as a control.
void DrawMapScreen(const MapScreen& screen);
// Cell (x, y) of the screen at its place; the cursor stays there.
void DrawCell(const MapScreen& screen, int x, int y);
// The status line (row 21) for cell (x, y): position and terrain name.
void ShowCellStatus(const MapScreen& screen, int x, int y);
// The name of a terrain value; "Unknown " and the number above 5.
std::string TerrainName(uint8_t terrain);

// Runs the editor on `screen` until q in drawing mode (or a hang-up).
// editorPath is the game record's text editor for the e command.
void EditMapScreen(MapScreen& screen, const std::string& editorPath);

// The attribute a cell shows with: background and 7 times 16, foreground and
// 15, and the blink bit when any bit from 16 up of the foreground is set.
uint8_t MapCellAttribute(int8_t foreground, int8_t background);
