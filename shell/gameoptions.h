#pragma once
#include "forms/menuform.h"
#include "shell/gamerecord.h"

// The G entry of the main menu: edits four settings of the game record in
// memory; GAME.DAT is written when the main menu is left.
void EditGameOptions(GameRecord& record);

extern const MenuForm<GameRecord> GameOptionsForm;
