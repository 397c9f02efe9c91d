#pragma once
// A small game for the MODINST tests: MAP.DAT of twelve named screens, a
// world that puts some of them on blocks, and a module data file CRAP.dat.

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/file_holder.h"
#include "tests/support/game_dir_test.h"
#include "tests/support/screen_text.h"
#include "world/mapscreen.h"
#include "world/worldfile.h"

namespace programtest {

// A screen that can be told apart from the others by its name, and whose
// cells and reserved bytes carry a pattern, so a copy that drops bytes shows.
inline MapScreen NamedScreen(const std::string& name) {
  MapScreen s;
  std::memset(&s, 0, sizeof s);
  s.name.set(name);
  uint8_t seed = 0;
  for (char c : name) seed = uint8_t(seed * 31 + uint8_t(c));
  for (int x = 0; x < 80; ++x)
    for (int y = 0; y < 20; ++y) {
      s.cells[x][y].character = uint8_t(seed + x + y);
      s.cells[x][y].foreground = Int8((seed + x) % 16);
      s.cells[x][y].terrain = uint8_t(y % 6);
    }
  for (int i = 0; i < 469; ++i) s.reserved[i] = uint8_t(seed ^ i);
  return s;
}

inline void WriteScreens(const std::string& file, const std::vector<MapScreen>& screens) {
  WriteBytes(file, screens.data(), screens.size() * sizeof(MapScreen));
}

inline std::vector<MapScreen> ReadScreens(const std::string& file) {
  const Bytes b = ReadBytes(file);
  std::vector<MapScreen> screens(b.size() / sizeof(MapScreen));
  if (!screens.empty()) std::memcpy(screens.data(), b.data(), screens.size() * sizeof(MapScreen));
  return screens;
}

// Names of the screens of a file, in order ("" for a record of zeros).
inline std::vector<std::string> ScreenNames(const std::string& file) {
  std::vector<std::string> names;
  for (const MapScreen& s : ReadScreens(file)) names.push_back(s.name.get());
  return names;
}

inline WorldRecord ReadWorldFile() {
  WorldRecord w;
  std::memset(&w, 0, sizeof w);
  const Bytes b = ReadBytes("WORLD.DAT");
  std::memcpy(&w, b.data(), std::min(b.size(), sizeof w));
  return w;
}

class ModuleDirTest : public CurrentDirTest {
 protected:
  void SetUp() override {
    CurrentDirTest::SetUp();
    MakeGame({{100, 12}, {300, 5}});
  }

  // MAP.DAT "Map 1" .. "Map 12"; WORLD.DAT with the given blocks, reserved
  // bytes patterned; CRAP.dat "Module 1", "Module 2".
  void MakeGame(std::initializer_list<std::pair<int, int>> blocks) {
    std::vector<MapScreen> map;
    for (int i = 1; i <= 12; ++i) map.push_back(NamedScreen("Map " + std::to_string(i)));
    WriteScreens("MAP.DAT", map);
    WorldRecord w;
    FillFreshWorld(w);
    for (int i = 0; i < 974; ++i) w.reserved1[i] = uint8_t(i * 7);
    for (int i = 0; i < 396; ++i) w.reserved2[i] = uint8_t(i * 3 + 1);
    for (auto [block, record] : blocks) w.blockMap[block - 1].set(int16_t(record));
    WriteBytes("WORLD.DAT", &w, sizeof w);
    WriteScreens("CRAP.dat", {NamedScreen("Module 1"), NamedScreen("Module 2")});
  }

  static int16_t BlockMap(const WorldRecord& w, int block) { return w.blockMap[block - 1].get(); }
};

}  // namespace programtest
