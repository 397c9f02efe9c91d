#include "players/items.h"

#include <cstring>

#include "common/files.h"
#include "common/gamedir.h"
#include "display/chooser.h"
#include "display/writer.h"
#include "common/recordfile.h"

ItemTableRecord ItemTable;

void LoadItemTable() {
  const std::string name = GameFile("ITEMS.DAT");
  // FileExists leaves ReadDenyNone in force: the game may hold the file.
  // A file that is there but held against reading is waited for, never
  // replaced with an empty table.
  if (FileExists(name) || RecordFilePresent(name)) {
    LoadRecordFile(name, &ItemTable, sizeof ItemTable);
    return;
  }
  std::memset(&ItemTable, 0, sizeof ItemTable);
  SaveItemTable();
  WriteLineCodes("  `2Creating ITEMS.DAT file from scratch.  Better put some in, eh.");
  MorePause();
}

void SaveItemTable() { SaveRecordFile(GameFile("ITEMS.DAT"), &ItemTable, sizeof ItemTable); }
