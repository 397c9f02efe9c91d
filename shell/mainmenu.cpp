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

const MenuLine<GameRecord> Heading[] = {
    {"`r0`c                 `r1   `%VALE II: CONFIGURE ",
     [](const GameRecord&) { return std::to_string(ProgramVersion) + "  `r0"; }},
    {"                                     "},
};

// An editor of the menu; the menu is drawn again when it returns.
template <void (*Editor)()>
MenuFollow Run(MenuRun<GameRecord>&) {
  Editor();
  return MenuFollow::Redraw;
}

const MenuEntry<GameRecord> Entries[] = {
    {.key = 'G', .label = "  `2(`%G`2)ame Options", .change = MenuChange::Action,
     .action = Run<GameOptionsEditor>},
    {.key = 'S', .label = "  `2(`%S`2)etup Nodes With BBS", .show = MenuShow::Custom,
     .showValue = [](const GameRecord&) { return std::string(NodeFileFound ? "" : " <= `4DO THIS FIRST!"); },
     .change = MenuChange::Action, .action = Run<NodeSetupEditor>},
    {.key = 'W', .label = "  `2(`%W`2)orld Editor", .change = MenuChange::Action,
     .action = [](MenuRun<GameRecord>& run) {
       // The screen editor's e command starts the sysop's text editor.
       WorldMapEditor(run.record->editorPath.get());
       return MenuFollow::Redraw;
     }},
    {.key = 'U', .label = "  `2(`%U`2)se Player Editor", .change = MenuChange::Action,
     .action = Run<EditPlayers>},
    {.key = 'D', .label = "  `2(`%D`2)iagnostics on people playing now", .change = MenuChange::Action,
     .action = Run<ShowDiagnostics>},
    {.key = 'I', .label = "  `2(`%I`2)tem Editor", .change = MenuChange::Action,
     .action = Run<EditItems>},
    {.key = 'R', .label = "  `2(`%R`2)eset Game", .change = MenuChange::Action,
     .action = Run<ResetGame>},
    {.key = 'Q', .label = "  `2(`4Q`2)uit & Save", .change = MenuChange::Leave},
};

}  // namespace

// The bar starts on the first entry and, when an editor returns, stands on
// that editor's entry; Escape quits as Q does.
const MenuForm<GameRecord> MainMenuForm{.heading = Heading, .entries = Entries, .firstRow = 5,
                                        .escape = MenuFollow::Leave, .leaveKey = 'Q', .barOnChosen = true,
                                        .resetAnsiBeforeDraw = true, .cursorOffWhileChoosing = true};

void DrawMainMenu() { DrawMenuForm(MainMenuForm, Game); }

void RunMainMenu() { RunMenuForm(MainMenuForm, Game); }

void ShowQuitAndSave() {
  CursorOn();
  WriteLineCodes("`%`r0");
  SaveGameRecordAtQuit();
  WriteLineCodes("`0");
  MoveCursor(1, 23);
  ResetAnsiState();
  WriteLineCodes("  `0Saving changes.  Thanks for using this product.");
  WriteLineCodes("`%");
  CursorOn();
}

void MainMenu() {
  RunMainMenu();
  ShowQuitAndSave();
  Halt(0);
}
