#pragma once
#include <string>

#include "forms/menuform.h"
#include "players/items.h"
#include "shell/gamerecord.h"

// V2CFG's start-up, main menu and quit.

// The version shown in the main menu's title.
constexpr int ProgramVersion = 100;

// What V2CFG works on for its whole run, owned by its main: the game record
// and the item table, read at start-up and handed to the editors.
struct ConfigRecords {
  GameRecord game;
  ItemTableRecord items;
};

// Start-up after the console is running: the program-wide values, the game
// directory, GAME.DAT and ITEMS.DAT loaded or created (with their screens)
// into `records`, NODE1.DAT noted.
void StartConfigProgram(const std::string& programDirectory, ConfigRecords& records);

// The menu: the title on row 3 and the eight entries on rows 5 to 12.
extern const MenuForm<ConfigRecords> MainMenuForm;

// Draws the menu screen.
void DrawMainMenu(ConfigRecords& records);

// The menu loop; returns when the sysop chooses Q or presses Escape, or the
// connection is dropped (the quit that follows saves as Q does).
void RunMainMenu(ConfigRecords& records);

// The quit sequence up to the end: GAME.DAT saved, the closing lines shown.
void ShowQuitAndSave(GameRecord& game);

// Runs the menu, then quits: ends the program with exit code 0.
[[noreturn]] void MainMenu(ConfigRecords& records);
