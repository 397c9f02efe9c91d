#pragma once
// The world editors on the headless console in a fresh game directory that
// is also the current directory: keys come from a script, the program-wide
// values of the editors start as at program start, and the test owns the
// screen and the world record it hands to the editors.
#include <string>

#include "display/console.h"
#include "display/input.h"
#include "world/worldpaths.h"
#include "tests/support/key_script.h"
#include "tests/support/screen_text.h"
#include "tests/world/world_support.h"
#include "world/mapscreen.h"
#include "world/screeneditor.h"
#include "world/worldfile.h"

namespace worldtest {

using namespace std::string_literals;

using key::Alt;
using key::Down;
using key::HangUp;
using key::Left;
using key::Right;
using key::Up;

class EditorTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    FreshHeadlessConsole();
    InsertMode = true;
    MapRecordLimit = 1601;
    BlockBuffer = BlockBufferRecord{};
    ExtractFilePath = "CRAP.DAT";
    MapFilePath = "MAP.DAT";
  }
  void Keys(const std::string& keys) {
    ClearHeadlessKeys();
    AddHeadlessKeys(keys);
  }
  // A file of screens made of the given screens.
  void WriteScreens(const std::string& name, const std::vector<MapScreen>& screens) {
    Bytes b;
    for (const MapScreen& s : screens) {
      const auto* p = reinterpret_cast<const uint8_t*>(&s);
      b.insert(b.end(), p, p + MapScreenSize);
    }
    WriteBytes(Path(name), b);
  }
  static MapScreen Blank(int16_t block) {
    MapScreen s;
    FillBlankScreen(s, block);
    return s;
  }
  static Bytes BytesOf(const MapScreen& s) {
    const auto* p = reinterpret_cast<const uint8_t*>(&s);
    return Bytes(p, p + MapScreenSize);
  }
  static Bytes RecordOf(const Bytes& file, int n) {
    if (file.size() < size_t(n) * MapScreenSize) return {};
    return Bytes(file.begin() + (n - 1) * MapScreenSize, file.begin() + n * MapScreenSize);
  }
  MapCell& At(int x, int y) { return screen.cells[x - 1][y - 1]; }

  MapScreen screen{};
  WorldRecord world{};
};

}  // namespace worldtest
