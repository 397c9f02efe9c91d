#include "world/worldmapeditor.h"

#include <cstdint>

#include "common/gamedir.h"
#include "common/updateguard.h"
#include "text/text.h"
#include "display/chooser.h"
#include "display/console.h"
#include "display/keycodes.h"
#include "display/writer.h"
#include "forms/fields.h"
#include "forms/grid.h"
#include "forms/prompts.h"
#include "platform/doserrors.h"
#include "world/mapscreen.h"
#include "world/screeneditor.h"
#include "world/screenfiles.h"
#include "world/worldfile.h"
#include "world/worldpaths.h"

namespace {

int BlockOf(int x, int y) { return (y - 1) * MapColumns + x; }
int16_t MapOf(const WorldRecord& world, int block) { return world.blockMap[block - 1].get(); }

std::string MapFile() { return GameFile("MAP.DAT"); }

// The block's screen is in MAP.DAT; a number beyond the file (or 0, or
// negative) is a block without a screen, never a read that stops the program.
bool ScreenInMapFile(int16_t m) { return m != 0 && !MapRecordMissing(MapFile(), m); }

void ShowStatusLine(const WorldRecord& world, int x, int y) {
  const int b = BlockOf(x, y);
  MoveCursor(1, 21);
  WriteCodes("`r0`2X:`0" + FormatInt(x) + " `2Y:`0" + FormatInt(y) + "  `2Block: `%" + FormatCommas(b) +
             " `2Map: `%" + FormatCommas(MapOf(world, b)) + "`r0  `$(`%E`$)xtract        ");
  MoveCursor(int8_t(x), int8_t(y));
}

// The name line reads the block's screen into `named`, a record of its own.
void ShowScreenName(const WorldRecord& world, MapScreen& named, int x, int y) {
  const int16_t m = MapOf(world, BlockOf(x, y));
  MoveCursor(3, 23);
  if (m > 0 && ScreenInMapFile(m)) {
    ReadMapScreen(m, named);
    WriteLineCodes("`2Map name : `0" + FitVisible(named.name.get(), 40));
  } else {
    WriteLineCodes("`2Map name : `0Unused                      ");
  }
  MoveCursor(int8_t(x), int8_t(y));
}

// Every change of the world: the file is read again right before it and
// saved right after it, so that what MODINST or another sysop wrote in the
// meantime is kept, under the world's update lock, so that no other updater
// writes between the two. change returns false when it changed nothing.
template <typename Change>
void ChangeWorld(WorldRecord& world, Change change) {
  UpdateGuard guard(GameFile("WORLD.DAT"));
  if (guard.result == DosAccessDenied) return;  // the sysop gave up waiting: nothing is changed
  LoadWorld(world, MissingFile::Create);
  if (change()) SaveWorld(world);
}

void ToggleVisibility(WorldRecord& world, int b) {
  ChangeWorld(world, [&] {
    Byte& hidden = world.hidden[b - 1];
    hidden = hidden != 0 ? 0 : 1;
    return true;
  });
}

void ForceReference(WorldRecord& world, int b) {
  MoveCursor(27, 21);
  WriteCodes("`0Force block to reference physical map record ");
  const std::string offered = FormatInt(MapOf(world, b));
  const std::string typed = AskText(5, offered, 5, 15);
  // The block's entry of the map, by the rule of every number field: left as
  // offered (a reference longer than the field is offered cut) the block
  // keeps the reference it has in the file now; a number that does not fit
  // its 16 bits is refused with a notice. Either way nothing is saved.
  Field<WorldRecord> entry = VALE_FIELD(WorldRecord, blockMap[0]);
  entry.offset += uint32_t(sizeof(world.blockMap[0])) * uint32_t(b - 1);
  if (!NumberTextFits(entry, typed)) return;
  ChangeWorld(world, [&] { return StoreOfferedNumber(world, entry, offered, typed, 5, NumberReading::Text); });
}

// Enter: edit the block's screen, or give a block without one a blank one.
void EditOrCreateScreen(WorldRecord& world, int b, const std::string& editorPath) {
  const int16_t m = MapOf(world, b);
  if (m != 0 && m <= MapRecordLimit && ScreenInMapFile(m)) {
    MapScreen screen;
    ReadMapScreen(m, screen);
    EditMapScreen(screen, editorPath);
    {
      // Under the update lock as well: MODINST backs up the screens it
      // replaces and overwrites them later, and an edit written in between
      // would be lost on both. Escape during the wait gives the edit up.
      UpdateGuard guard(GameFile("WORLD.DAT"));
      if (guard.result != DosAccessDenied) WriteMapScreen(m, screen);
    }
    LoadWorld(world, MissingFile::Create);
    return;
  }
  ChangeWorld(world, [&] {
    // Another updater gave the block a screen since the map was drawn: the
    // block keeps it, and the map drawn again shows it.
    if (MapOf(world, b) != m) return false;
    world.blockMap[b - 1].set(CreateMapScreen(int16_t(b)));
    return true;
  });
}

// E. False when the name was emptied: the map is drawn again. A block
// without a screen, or a file that cannot be written, is said on the
// command line until a key, and the editor goes on.
bool ExtractScreen(const WorldRecord& world, int b) {
  MoveCursor(3, 24);
  WriteCodes("`2`r0Save/append this map to what file? ");
  ExtractFilePath = FieldFileName(ExtractFilePath, AskText(40, ExtractFilePath, 1, 15, MaxPathLength), 40);
  MoveCursor(3, 24);
  if (ExtractFilePath.empty()) return false;
  const int16_t m = MapOf(world, b);
  if (!ScreenInMapFile(m)) {
    ShowFileProblem(m == 0 ? std::string("This block has no map: nothing to extract.")
                           : "Map " + FormatInt(m) + " is not in MAP.DAT: nothing to extract.");
    return true;
  }
  MapScreen screen;
  ReadMapScreen(m, screen);
  int32_t n = 0;
  const DosResult rc = AppendScreenToFile(ExtractFilePath, screen, n);
  if (rc != 0) {
    ShowFileProblem(FileProblemText(ExtractFilePath, rc));
    return true;
  }
  WriteCodes("  `%MAP ADDED AS RECORD " + FormatInt(n) + ". `2(press a key)");
  ReadKeyPair();
  return true;
}

// What the editor works on: the world record, the screen whose name the
// name line shows, and the text editor handed to the screen editor.
struct MapEdit {
  const std::string* editorPath = nullptr;
  bool showNames = false;
  WorldRecord world;
  MapScreen named;
};

using MapRun = GridRun<MapEdit>;

int BlockAtCursor(MapRun& g) { return BlockOf(g.x, g.y); }

void Status(MapRun& g) { ShowStatusLine(g.record.world, g.x, g.y); }

void Moved(MapRun& g) {
  MapEdit& edit = g.record;
  if (edit.showNames) ShowScreenName(edit.world, edit.named, g.x, g.y);
}

// Extended keys besides the arrows do nothing; the status line follows.
GridFollow Extended(MapRun&, uint8_t) { return GridFollow::EndPass; }

GridFollow ToggleNames(MapRun& g) {
  bool& on = g.record.showNames;
  on = !on;
  if (!on) {
    MoveCursor(3, 23);
    WriteLineCodes(std::string(43, ' '));  // blanks the name line
  }
  return GridFollow::EndPass;
}

GridFollow Redrawn(MapRun& g) {
  DrawWorldMap(g.record.world, g.x, g.y);
  return GridFollow::NextPass;
}

GridFollow Toggle(MapRun& g) {
  ToggleVisibility(g.record.world, BlockAtCursor(g));
  return Redrawn(g);
}

GridFollow Force(MapRun& g) {
  ForceReference(g.record.world, BlockAtCursor(g));
  return Redrawn(g);
}

GridFollow Extract(MapRun& g) {
  return ExtractScreen(g.record.world, BlockAtCursor(g)) ? GridFollow::EndPass : Redrawn(g);
}

GridFollow EditScreen(MapRun& g) {
  EditOrCreateScreen(g.record.world, BlockAtCursor(g), *g.record.editorPath);
  return Redrawn(g);
}

GridFollow Leave(MapRun&) { return GridFollow::EndPass; }

// Keys are upper-cased first, so every command works in either case.
constexpr GridCommand<MapEdit> Commands[] = {
    {'S', ToggleNames}, {'T', Toggle}, {'F', Force}, {'E', Extract}, {KeyEnter, EditScreen}, {'Q', Leave},
};

constexpr GridForm<MapEdit> WorldMapGrid = {
    .leaveKey = 'Q', .upperCaseKeys = true, .commands = Commands, .status = Status, .moved = Moved,
    .extended = Extended, .endPass = Status,
};

}  // namespace

void DrawWorldMap(const WorldRecord& world, int x, int y) {
  WriteCodes("`r0`%");
  ConsoleClearScreen();
  for (int b = 1; b <= MapColumns * MapRows; ++b) {
    if (MapOf(world, b) == 0)
      WriteCodes("`r1 ");
    else
      WriteCodes(world.hidden[b - 1] == 0 ? "`r2 " : "`r3 ");
  }
  MoveCursor(1, 24);
  WriteCodes("`r0  `$Enter to edit/create map. (`%F`$)orce assign. (`%T`$)og visibility. (`%S`$)how Name `%Q`$uit.");
  const int b = BlockOf(x, y);
  MoveCursor(1, 21);
  WriteCodes("`r0`2Block: `%" + FormatCommas(b) + " `2Map: `%" + FormatCommas(MapOf(world, b)) +
             "`r0 `$(`%E`$)xtract     ");
  MoveCursor(int8_t(x), int8_t(y));
}

void WorldMapEditor(const std::string& editorPath) {
  MapEdit edit;
  edit.editorPath = &editorPath;
  LoadWorld(edit.world, MissingFile::Create);
  MapRun run(WorldMapGrid, edit);
  DrawWorldMap(edit.world, run.x, run.y);
  RunGrid(run);
}
