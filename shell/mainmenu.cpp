#include "shell/mainmenu.h"

#include "display/chooser.h"
#include "display/writer.h"
#include "platform/exit.h"
#include "shell/gameoptions.h"
#include "shell/gamerecord.h"
#include "shell/program.h"
#include "world/worldmapeditor.h"

namespace {

// The menu keys in the order of their lines (rows 5 to 12).
constexpr char MenuKeys[] = "GSWUDIRQ";


// Runs the action of a menu key; false for a key that is no entry.
// The editors behind S, U, D, I and R come later; their keys return to
// the menu at once.
bool RunMenuAction(uint8_t key) {
  switch (key) {
    case 'G': GameOptionsEditor(); return true;
    case 'W': WorldMapEditor(Game.editorPath.get()); return true;
    case 'S': case 'U': case 'D': case 'I': case 'R': return true;
    default: return false;
  }
}

}  // namespace

void DrawMainMenu() {
  WriteLineCodes("`r0`c                 `r1   `%VALE II: CONFIGURE " + std::to_string(ProgramVersion) + "  `r0");
  WriteLineCodes(std::string(37, ' '));
  WriteLineCodes("  `2(`%G`2)ame Options");
  WriteLineCodes(NodeFileFound ? "  `2(`%S`2)etup Nodes With BBS"
                               : "  `2(`%S`2)etup Nodes With BBS <= `4DO THIS FIRST!");
  WriteLineCodes("  `2(`%W`2)orld Editor");
  WriteLineCodes("  `2(`%U`2)se Player Editor");
  WriteLineCodes("  `2(`%D`2)iagnostics on people playing now");
  WriteLineCodes("  `2(`%I`2)tem Editor");
  WriteLineCodes("  `2(`%R`2)eset Game");
  WriteLineCodes("  `2(`4Q`2)uit & Save");
}

void RunMainMenu() {
  for (;;) {
    ResetAnsiState();
    DrawMainMenu();
    CursorOff();
    uint8_t key = ChooseKey(MenuKeys, 1, 5, 0);
    if (key == 27 || key == 'Q') return;
    if (RunMenuAction(key)) {
      // Each return puts the bar back on the entry just used.
      int8_t entry = 1;
      while (MenuKeys[entry - 1] != char(key)) ++entry;
      ChooseKey("", 0, 0, entry);
    }
  }
}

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
