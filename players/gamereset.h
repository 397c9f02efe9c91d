#pragma once
#include <string>
#include <vector>

// The game reset: after a confirmation, deletes the player file and the
// files in which the game keeps the state of a running game, so that it
// starts afresh. The sysop's definitions (GAME.DAT, ITEMS.DAT, the world)
// stay.

// The 247 names deleted, in their order (each in the game directory).
std::vector<std::string> ResetFileNames();

// The reset screen; returns to the main menu.
void ResetGame();
