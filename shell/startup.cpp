/*
 * Readies the program for its menu: paths first, then the game record and item table read into the
 * caller's `records`, then the node file check.
 */
#include "common/files.h"
#include "common/gamedir.h"
#include "text/text.h"
#include "display/chooser.h"
#include "display/input.h"
#include "display/writer.h"
#include "players/items.h"
#include "shell/gamerecord.h"
#include "shell/mainmenu.h"
#include "shell/program.h"
#include "world/mapscreen.h"
#include "world/screenfiles.h"
#include "world/worldpaths.h"

bool NodeFileFound = false;

void StartConfigProgram(const std::string& programDirectory, ConfigRecords& records) {
  InsertMode = true;
  SeedRandom();
  ResetAnsiState();

  // The two paths below are GameDir plus a bare name, so it comes first and must end in a
  // separator.
  GameDir = programDirectory;
  // Offered in 40-character fields: the shortest name of the same file.
  ExtractFilePath = ShortestFileName(GameDir + "CRAP.DAT");
  MapFilePath = ShortestFileName(GameDir + "MAP.DAT");

  WriteLineCodes(std::string("  `!") + char(22) + "`2 Initializing Varibles");
  LoadGameRecord(records.game);
  SetScreenBase();
  ResetAnsiState();
  LoadItemTable(records.items);
  MapRecordLimit = 1601;
  // A NODE1.DAT that is a directory, or held with reading denied, leaves this false.
  NodeFileFound = FileStateOf(GameFile("NODE1.DAT")) == FileState::Present;
}
