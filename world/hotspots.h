#pragma once

#include "world/mapscreen.h"

// The pop-up forms of the screen editor that edit the parts of a screen
// that are not cells: one hot spot, and the screen's general information.
// They change the screen in memory only.

// m on cell (x, y): the hot spot there, else the first free slot placed
// there, else the "A SLIGHT PROBLEM" box. A hang-up while a new one is
// filled in leaves the slot free, as it was. False after that box: the screen
// editor goes straight on without redrawing the cell or the status line.
bool EditHotSpotAt(MapScreen& screen, int x, int y);
// The "Hot Spot editing" form for slot i (1..10).
void EditHotSpot(MapScreen& screen, int i);
// The "General Info" form (the z key).
void EditScreenInfo(MapScreen& screen);
