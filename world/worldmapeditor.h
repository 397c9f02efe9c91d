#pragma once
#include <string>

#include "world/worldfile.h"

// The world map editor (the main menu's W): the 1600 blocks of WORLD.DAT as
// coloured cells; for the block under the cursor it creates or edits the
// screen, forces a reference, toggles visibility, shows the screen's name
// and extracts the screen to another file of screens. Every change is
// written at once.

// Runs until Q (or a hang-up), on a world record of its own that it loads
// from WORLD.DAT. editorPath is the game record's text editor, handed on to
// the screen editor.
void WorldMapEditor(const std::string& editorPath);

// Draws the map of `world`: the blocks in their colours, the command line (row 24)
// and the block status line (row 21) for block (x, y); the cursor ends on
// that block.
void DrawWorldMap(const WorldRecord& world, int x, int y);
