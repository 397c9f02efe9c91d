#pragma once

// The G entry of the main menu: edits four settings of the game record in
// memory; GAME.DAT is written when the main menu is left.
void GameOptionsEditor();
