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

GameRecord Game;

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

void DefaultGameRecord() {
  std::memset(&Game, 0, sizeof Game);
  Game.editorPath.set("C:\\WINDOWS\\COMMAND\\EDIT.COM");
  Game.inactiveDays.set(15);
  Game.pollMilliseconds.set(100);
  Game.extraSetting.set(100);
  Game.bufferKeys = 1;
}

void LoadGameRecord() {
  // Every quit saves the record, and never through a link: a link is refused
  // now, before the sysop edits anything, not at the quit with the edits.
  if (const DosResult rc = DosRefuseLink(GameFileName()); rc != 0) RuntimeError(rc);
  // Read, deny none, so a node may hold the file open. A file that is there
  // but held against reading is waited for, and anything else of the name
  // is reported when it is opened: only a missing file is replaced with the
  // defaults.
  if (FileStateOf(GameFileName()) != FileState::Missing) {
    LoadRecordFile(GameFileName(), DosReadDenyNone, &Game, sizeof Game);
    return;
  }
  WriteLineCodes("`c  `%** CREATING THE GAME.DAT FILE **");
  // The line under the title names the directory it settled on, so that a
  // wrong one is seen at once.
  WriteCodes("  `2in `%");
  ConsoleWriteText(DirectoryShownAs(GameDir));  // raw: a name may hold a backtick
  WriteLineCodes("");
  WaitHundredths(40);
  DefaultGameRecord();
  SaveGameRecord();
  ShowGameFileCreated();
  MorePause();
}

void SaveGameRecord() { SaveRecordFile(GameFileName(), &Game, sizeof Game); }

void SaveGameRecordAtQuit() {
  GameRecord onDisk;
  // Part of the save: a node that holds the file keeps the quit waiting
  // (with the line of the save wait) instead of costing two retries.
  const DosResult rc =
      SaveRetry([&] { return ReadRecordFile(GameFileName(), DosReadDenyNone, &onDisk, sizeof onDisk); });
  if (rc == 0) {
    onDisk.editorPath = Game.editorPath;
    onDisk.pollMilliseconds = Game.pollMilliseconds;
    onDisk.inactiveDays = Game.inactiveDays;
    onDisk.bufferKeys = Game.bufferKeys;
    Game = onDisk;
  }
  SaveGameRecord();
}
