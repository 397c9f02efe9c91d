/*
 * Runs the main menu and ends the program through the save of the game record. Each menu action is
 * a small adapter that calls an editor and asks for a redraw, and the editors that need data get
 * it from the one ConfigRecords the menu runs on. Leaving the menu leads to ShowQuitAndSave and
 * then to Halt, so MainMenu is the way out as well as the way in.
 */
#include "shell/mainmenu.h"

#include "display/chooser.h"
#include "display/writer.h"
#include "forms/menuform.h"
#include "nodes/nodesetup.h"
#include "platform/exit.h"
#include "players/itemeditor.h"
#include "players/playereditor.h"
#include "players/diagnostics.h"
#include "players/gamereset.h"
#include "shell/gameoptions.h"
#include "shell/gamerecord.h"
#include "shell/program.h"
#include "world/worldmapeditor.h"

namespace {

const MenuLine<ConfigRecords> Heading[] = {
    {"`r0`c                 `r1   `%VALE II: CONFIGURE ",
     [](const ConfigRecords&) { return std::to_string(ProgramVersion) + "  `r0"; }},
    {"                                     "},
};

// An editor of the menu; the menu is drawn again when it returns.
template <void (*Editor)()>
MenuFollow Run(MenuRun<ConfigRecords>&) {
  // The editor is a template argument, so each instance is a plain function with the signature an
  // entry's action needs, and no per-editor wrapper has to be written.
  Editor();
  return MenuFollow::Redraw;
}

// The same for an editor of the records the menu runs on.
template <void (*Editor)(ConfigRecords&)>
MenuFollow RunOn(MenuRun<ConfigRecords>& run) {
  Editor(*run.record);
  return MenuFollow::Redraw;
}

// Changes r.game in memory; they reach GAME.DAT through ShowQuitAndSave.
void GameOptions(ConfigRecords& r) { EditGameOptions(r.game); }
// The screen editor's e command starts the sysop's text editor.
void WorldEditor(ConfigRecords& r) { WorldMapEditor(r.game.editorPath.get()); }
// The player editor keeps a pointer to r.items while it runs, so the records must outlive the
// call.
void PlayerEditor(ConfigRecords& r) { EditPlayers(r.items); }
void ItemEditor(ConfigRecords& r) { EditItems(r.items); }

// The warning beside S is computed from NodeFileFound rather than stored in the label, so a redraw
// after an editor returns can drop it.
const MenuEntry<ConfigRecords> Entries[] = {
    {.key = 'G', .label = "  `2(`%G`2)ame Options", .change = MenuChange::Action,
     .action = RunOn<GameOptions>},
    {.key = 'S', .label = "  `2(`%S`2)etup Nodes With BBS", .show = MenuShow::Custom,
     .showValue = [](const ConfigRecords&) { return std::string(NodeFileFound ? "" : " <= `4DO THIS FIRST!"); },
     .change = MenuChange::Action, .action = Run<NodeSetupEditor>},
    {.key = 'W', .label = "  `2(`%W`2)orld Editor", .change = MenuChange::Action,
     .action = RunOn<WorldEditor>},
    {.key = 'U', .label = "  `2(`%U`2)se Player Editor", .change = MenuChange::Action,
     .action = RunOn<PlayerEditor>},
    {.key = 'D', .label = "  `2(`%D`2)iagnostics on people playing now", .change = MenuChange::Action,
     .action = Run<ShowDiagnostics>},
    {.key = 'I', .label = "  `2(`%I`2)tem Editor", .change = MenuChange::Action,
     .action = RunOn<ItemEditor>},
    {.key = 'R', .label = "  `2(`%R`2)eset Game", .change = MenuChange::Action,
     .action = Run<ResetGame>},
    {.key = 'Q', .label = "  `2(`4Q`2)uit & Save", .change = MenuChange::Leave},
};

}  // namespace

// The bar starts on the first entry and, when an editor returns, stands on
// that editor's entry; Escape quits as Q does.
const MenuForm<ConfigRecords> MainMenuForm{.heading = Heading, .entries = Entries, .firstRow = 5,
                                           .escape = MenuFollow::Leave, .leaveKey = 'Q', .barOnChosen = true,
                                           .resetAnsiBeforeDraw = true, .cursorOffWhileChoosing = true};

// Draws the menu once without waiting for a key; RunMainMenu is the one that handles choices.
void DrawMainMenu(ConfigRecords& records) { DrawMenuForm(MainMenuForm, records); }

void RunMainMenu(ConfigRecords& records) { RunMenuForm(MainMenuForm, records); }

void ShowQuitAndSave(GameRecord& game) {
  // The menu keeps the cursor off while choosing, so it is turned on before the save, which may
  // wait for a node or end the program with an error report.
  CursorOn();
  WriteLineCodes("`%`r0");
  // Saved before the closing message is written: a failed save ends the program inside this call,
  // and the thanks never appear.
  SaveGameRecordAtQuit(game);
  WriteLineCodes("`0");
  MoveCursor(1, 23);
  ResetAnsiState();
  WriteLineCodes("  `0Saving changes.  Thanks for using this product.");
  WriteLineCodes("`%");
  CursorOn();
}

void MainMenu(ConfigRecords& records) {
  RunMainMenu(records);
  ShowQuitAndSave(records.game);
  // Reached only after the save has succeeded, so exit code 0 also means that GAME.DAT was
  // written.
  Halt(0);
}
