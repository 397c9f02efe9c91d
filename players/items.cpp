#include "players/items.h"

#include <cstring>

#include "common/gamedir.h"
#include "common/sharemode.h"
#include "display/chooser.h"
#include "display/writer.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "common/recordfile.h"

void LoadItemTable(ItemTableRecord& table) {
  const std::string name = GameFile("ITEMS.DAT");
  // The item editor saves the table, and never through a link: a link is
  // refused now, before the sysop edits anything, not at the save.
  if (const DosResult rc = DosRefuseLink(name); rc != 0) RuntimeError(rc);
  // Read denying nothing: the game may hold the file. Only a missing file
  // is replaced with an empty table.
  if (LoadRecordFile(name, DosReadDenyNone, &table, sizeof table)) return;
  std::memset(&table, 0, sizeof table);
  SaveItemTable(table);
  WriteLineCodes("  `2Creating ITEMS.DAT file from scratch.  Better put some in, eh.");
  MorePause();
}

void SaveItemTable(const ItemTableRecord& table) { SaveRecordFile(GameFile("ITEMS.DAT"), &table, sizeof table); }
