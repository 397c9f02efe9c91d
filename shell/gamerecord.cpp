#include "shell/gamerecord.h"

#include <cstring>

#include "common/files.h"
#include "common/gamedir.h"
#include "common/retry.h"
#include "text/text.h"
#include "display/chooser.h"
#include "display/writer.h"
#include "display/console.h"
#include "platform/exit.h"
#include "platform/program.h"
#include "common/recordfile.h"

namespace {

std::string GameFileName() { return GameFile("GAME.DAT"); }

void ShowGameFileCreated() {
  WriteLineCodes("  `2Done.  You can now play locally by typing VALE2 from dos, for");
  WriteLineCodes("  BBS setup check the (`!S`2)etup nodes option in this program, then have");
  WriteLineCodes("  your BBS \"`%CALL VALE2 <NODE NUM>`2\" to run that configuration!");
  WriteLineCodes("");
  WriteLineCodes("  `!EXAMPLE:  `%CALL VALE2 1  (runs the node 1 configuration)`\\");
}

}  // namespace

void DefaultGameRecord(GameRecord& game) {
  std::memset(&game, 0, sizeof game);
  game.editorPath.set("C:\\WINDOWS\\COMMAND\\EDIT.COM");
  game.inactiveDays.set(15);
  game.pollMilliseconds.set(100);
  game.extraSetting.set(100);
  game.bufferKeys = 1;
}

void LoadGameRecord(GameRecord& game) {
  // Every quit saves the record, and never through a link: a link is refused
  // now, before the sysop edits anything, not at the quit with the edits.
  if (const DosResult rc = DosRefuseLink(GameFileName()); rc != 0) RuntimeError(rc);
  // Read denying nothing, so a node may hold the file open. Only a missing
  // file is replaced with the defaults.
  if (LoadRecordFile(GameFileName(), DosReadDenyNone, &game, sizeof game)) return;
  WriteLineCodes("`c  `%** CREATING THE GAME.DAT FILE **");
  // The line under the title names the directory it settled on, so that a
  // wrong one is seen at once.
  WriteCodes("  `2in `%");
  ConsoleWriteText(DirectoryShownAs(GameDir));  // raw: a name may hold a backtick
  WriteLineCodes("");
  WaitHundredths(40);
  DefaultGameRecord(game);
  SaveGameRecord(game);
  ShowGameFileCreated();
  MorePause();
}

void SaveGameRecord(const GameRecord& game) { SaveRecordFile(GameFileName(), &game, sizeof game); }

void SaveGameRecordAtQuit(GameRecord& game) {
  GameRecord onDisk;
  // Part of the save: a node that holds the file keeps the quit waiting
  // (with the line of the save wait) instead of costing two retries.
  const DosResult rc =
      SaveRetry([&] { return ReadRecordFile(GameFileName(), DosReadDenyNone, &onDisk, sizeof onDisk); });
  if (rc == 0) {
    onDisk.editorPath = game.editorPath;
    onDisk.pollMilliseconds = game.pollMilliseconds;
    onDisk.inactiveDays = game.inactiveDays;
    onDisk.bufferKeys = game.bufferKeys;
    game = onDisk;
  }
  SaveGameRecord(game);
}
