#include "shell/gameoptions.h"

#include "text/text.h"
#include "display/chooser.h"
#include "display/input.h"
#include "display/writer.h"
#include "shell/gamerecord.h"

namespace {

void DrawGameOptions() {
  WriteLineCodes("`r0`c  `r1`%VALE II OPTION EDITOR`r0");
  WriteLineCodes("");
  WriteLineCodes("  `2(`0A`2) Path to favorite text editor: `0" + Game.editorPath.get());
  WriteLineCodes("  `2(`0B`2) Milliseconds between each poll: `0" + FormatInt(Game.pollMilliseconds.get()));
  WriteLineCodes("  `2(`0D`2) Days of inactivity until deletion: `0" + FormatInt(Game.inactiveDays.get()));
  WriteLineCodes("  `2(`0E`2) Buffer extra keystrokes? (can make movement faster): `0" +
                 YesNoText(Game.bufferKeys != 0));
  WriteLineCodes("  `2(`0Q`2) Quit");
}

}  // namespace

void GameOptionsEditor() {
  ChooseKey("", 0, 0, 1);
  for (;;) {
    DrawGameOptions();
    switch (ChooseKey("ABDEQ", 1, 5, 0)) {
      case 27:
      case 'Q':
        return;
      case 'A':
        Game.editorPath.set(InputField(37, 5, 40, 1, 15, Game.editorPath.get()));
        break;
      case 'B':
        Game.pollMilliseconds.set(InputNumber(39, 6, 6, 1, 15, Game.pollMilliseconds.get()));
        break;
      case 'D':
        Game.inactiveDays.set(InputNumber(42, 7, 6, 1, 15, Game.inactiveDays.get()));
        break;
      case 'E':
        Game.bufferKeys = Game.bufferKeys == 0 ? 1 : 0;
        break;
    }
  }
}
