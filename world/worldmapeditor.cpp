#include "world/worldmapeditor.h"

#include <cstdint>

#include "common/gamedir.h"
#include "text/text.h"
#include "display/chooser.h"
#include "display/console.h"
#include "display/input.h"
#include "display/keycodes.h"
#include "display/writer.h"
#include "world/worldpaths.h"
#include "world/editkeys.h"
#include "world/mapscreen.h"
#include "world/screeneditor.h"
#include "world/screenfiles.h"
#include "world/worldfile.h"

namespace {

constexpr int MapColumns = 80;
constexpr int MapRows = 20;

int BlockOf(int x, int y) { return (y - 1) * MapColumns + x; }
int16_t MapOf(int block) { return World.blockMap[block - 1].get(); }

std::string MapFile() { return GameFile("MAP.DAT"); }

// The block's screen is in MAP.DAT; a number beyond the file (or 0, or
// negative) is a block without a screen, never a read that stops the program.
bool ScreenInMapFile(int16_t m) { return m != 0 && !MapRecordMissing(MapFile(), m); }

void ShowStatusLine(int x, int y) {
  const int b = BlockOf(x, y);
  MoveCursor(1, 21);
  WriteCodes("`r0`2X:`0" + FormatInt(x) + " `2Y:`0" + FormatInt(y) + "  `2Block: `%" + FormatCommas(b) +
             " `2Map: `%" + FormatCommas(MapOf(b)) + "`r0  `$(`%E`$)xtract        ");
  MoveCursor(int8_t(x), int8_t(y));
}

void ShowScreenName(int x, int y) {
  const int16_t m = MapOf(BlockOf(x, y));
  MoveCursor(3, 23);
  if (m > 0 && ScreenInMapFile(m)) {
    ReadMapScreen(m);
    WriteLineCodes("`2Map name : `0" + FitVisible(CurrentScreen.name.get(), 40));
  } else {
    WriteLineCodes("`2Map name : `0Unused                      ");
  }
  MoveCursor(int8_t(x), int8_t(y));
}

void ToggleVisibility(int b) {
  LoadWorld(MissingFile::Create);
  Byte& hidden = World.hidden[b - 1];
  hidden = hidden != 0 ? 0 : 1;
  SaveWorld();
}

void ForceReference(int b) {
  MoveCursor(27, 21);
  WriteCodes("`0Force block to reference physical map record ");
  const std::string typed = InputField(0, 0, 5, 5, 15, FormatInt(MapOf(b)));
  LoadWorld(MissingFile::Create);
  // A map number is 16-bit signed: a number beyond it is refused and the
  // block keeps its reference.
  const int32_t m = ParseNumber(typed);
  if (m < INT16_MIN || m > INT16_MAX) return;
  World.blockMap[b - 1].set(int16_t(m));
  SaveWorld();
}

// Enter: edit the block's screen, or give a block without one a blank one.
void EditOrCreateScreen(int b, const std::string& editorPath) {
  const int16_t m = MapOf(b);
  if (m != 0 && m <= MapRecordLimit && ScreenInMapFile(m)) {
    ReadMapScreen(m);
    EditMapScreen(editorPath);
    WriteMapScreen(m);
    LoadWorld(MissingFile::Create);
    return;
  }
  LoadWorld(MissingFile::Create);
  World.blockMap[b - 1].set(CreateMapScreen(int16_t(b)));
  SaveWorld();
}

// E. False when the name was emptied: the map is drawn again.
bool ExtractScreen(int b) {
  MoveCursor(3, 24);
  WriteCodes("`2`r0Save/append this map to what file? ");
  const std::string offered = ExtractFilePath;
  std::string typed = InputField(0, 0, 40, 1, 15, offered);
  // A default longer than the field comes back cut when Enter takes it as it
  // stands; the cut name would be another file, so the whole one is kept.
  if (offered.size() > 40 && typed == offered.substr(0, 40)) typed = offered;
  ExtractFilePath = typed;
  MoveCursor(3, 24);
  if (ExtractFilePath.empty()) return false;
  const int16_t m = MapOf(b);
  if (!ScreenInMapFile(m)) return false;  // nothing to extract
  ReadMapScreen(m);
  const int32_t n = AppendScreenToFile(ExtractFilePath);
  WriteCodes("  `%MAP ADDED AS RECORD " + FormatInt(n) + ". `2(press a key)");
  ReadWorldKey();
  return true;
}

void MoveWrapped(int& x, int& y, uint8_t scan) {
  switch (scan) {
    case ScanUp: y = y == 1 ? MapRows : y - 1; break;
    case ScanDown: y = y == MapRows ? 1 : y + 1; break;
    case ScanLeft: x = x == 1 ? MapColumns : x - 1; break;
    case ScanRight: x = x == MapColumns ? 1 : x + 1; break;
  }
}

}  // namespace

void DrawWorldMap(int x, int y) {
  WriteCodes("`r0`%");
  ConsoleClearScreen();
  for (int b = 1; b <= MapColumns * MapRows; ++b) {
    if (MapOf(b) == 0)
      WriteCodes("`r1 ");
    else
      WriteCodes(World.hidden[b - 1] == 0 ? "`r2 " : "`r3 ");
  }
  MoveCursor(1, 24);
  WriteCodes("`r0  `$Enter to edit/create map. (`%F`$)orce assign. (`%T`$)og visibility. (`%S`$)how Name `%Q`$uit.");
  const int b = BlockOf(x, y);
  MoveCursor(1, 21);
  WriteCodes("`r0`2Block: `%" + FormatCommas(b) + " `2Map: `%" + FormatCommas(MapOf(b)) +
             "`r0 `$(`%E`$)xtract     ");
  MoveCursor(int8_t(x), int8_t(y));
}

void WorldMapEditor(const std::string& editorPath) {
  bool showNames = false;
  LoadWorld(MissingFile::Create);
  int x = 1, y = 1;
  DrawWorldMap(x, y);
  for (;;) {
    CursorOn();
    CursorBlock();
    const KeyPair key = ReadWorldKey();
    if (IsHangUp(key)) return;  // everything is saved already
    const uint8_t ch = key.ch >= 'a' && key.ch <= 'z' ? uint8_t(key.ch - 'a' + 'A') : key.ch;
    const int b = BlockOf(x, y);
    bool redraw = false;
    switch (ch) {
      case 0:
        if (key.scan == ScanUp || key.scan == ScanDown || key.scan == ScanLeft || key.scan == ScanRight) {
          MoveWrapped(x, y, key.scan);
          if (showNames) ShowScreenName(x, y);
        }
        break;
      case 'S':
        showNames = !showNames;
        if (!showNames) {
          MoveCursor(3, 23);
          WriteLineCodes(std::string(43, ' '));
        }
        break;
      case 'T':
        ToggleVisibility(b);
        redraw = true;
        break;
      case 'F':
        ForceReference(b);
        redraw = true;
        break;
      case 'E':
        if (!ExtractScreen(b)) {
          DrawWorldMap(x, y);
          continue;
        }
        break;
      case KeyEnter:
        EditOrCreateScreen(b, editorPath);
        redraw = true;
        break;
    }
    if (redraw) {
      DrawWorldMap(x, y);
      continue;
    }
    ShowStatusLine(x, y);
    if (ch == 'Q') return;
  }
}
