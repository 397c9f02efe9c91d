#include "players/items.h"

#include <cstring>

#include "common/files.h"
#include "common/gamedir.h"
#include "display/chooser.h"
#include "display/writer.h"
#include "platform/exit.h"
#include "shell/recordfile.h"

ItemTableRecord ItemTable;

void LoadItemTable() {
  const std::string name = GameFile("ITEMS.DAT");
  // FileExists leaves ReadDenyNone in force: the game may hold the file.
  if (FileExists(name)) {
    int rc = ReadRecordFile(name, &ItemTable, sizeof ItemTable);
    if (rc != 0) RuntimeError(rc);
    return;
  }
  std::memset(&ItemTable, 0, sizeof ItemTable);
  SaveItemTable();
  WriteLineCodes("  `2Creating ITEMS.DAT file from scratch.  Better put some in, eh.");
  MorePause();
}

void SaveItemTable() { SaveRecordFile(GameFile("ITEMS.DAT"), &ItemTable, sizeof ItemTable); }
