// Fuzz target for the world editors: any bytes as a map screen and a world
// are drawn by the screen editor (picture, status line, hot spot marks,
// hard cells, the hot spot and information forms) and by the world map
// editor (blocks, status line, names), on the headless console. Nothing may
// be written outside the screen, the cursor stays on it, and looking at a
// screen or a world changes neither the record nor the files.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/gamedir.h"
#include "display/console.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "world/mapscreen.h"
#include "world/screeneditor.h"
#include "world/worldfile.h"
#include "world/worldmapeditor.h"
#include "tests/support/key_script.h"

namespace {

std::string Dir;

void Check(bool ok) {
  if (!ok) abort();
}

void WriteFile(const std::string& name, const void* data, size_t size) {
  FILE* f = std::fopen((Dir + name).c_str(), "wb");
  Check(f != nullptr);
  Check(std::fwrite(data, 1, size, f) == size);
  Check(std::fclose(f) == 0);
}

std::vector<uint8_t> ReadWhole(const std::string& name) {
  FILE* f = std::fopen((Dir + name).c_str(), "rb");
  Check(f != nullptr);
  std::vector<uint8_t> b;
  uint8_t chunk[4096];
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, f)) > 0;) b.insert(b.end(), chunk, chunk + got);
  Check(std::fclose(f) == 0);
  return b;
}

// The input as exactly `size` bytes: cut, or repeated to fill.
std::vector<uint8_t> Sized(const uint8_t* data, size_t n, size_t size) {
  std::vector<uint8_t> b(size, 0);
  for (size_t i = 0; n && i < size; i += n) std::memcpy(b.data() + i, data, n < size - i ? n : size - i);
  return b;
}

void CheckCursor() {
  Check(Console.cursorX >= 1 && Console.cursorX <= ScreenColumns);
  Check(Console.cursorY >= 1 && Console.cursorY <= ScreenRows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (Dir.empty()) {
    Dir = fuzzscratch::ScratchDir("worldeditors");
    GameDir = Dir;
  }
  StartHeadlessConsole();
  // The first byte chooses the steps of this input, each taken by about half
  // of the inputs: a run costs a part of them all, and the fuzzer still
  // meets every step, and every mix of them, over the same bytes.
  const uint8_t steps = size > 0 ? data[0] : 0xFF;
  const std::vector<uint8_t> screen = Sized(data, size, MapScreenSize);
  const std::vector<uint8_t> world = Sized(data, size, WorldRecordSize);

  // The screen editor: space (marks), H and a key, m and z with every field
  // kept, then q. Only the hot spot slot that m may take can change.
  MapScreen edited;
  std::memcpy(&edited, screen.data(), MapScreenSize);
  std::string keys;
  if (steps & 1) keys += " ";
  if (steps & 2) keys += "Hx";
  if (steps & 4) keys += "m\r\r\r\r\r\r\r";
  if (steps & 8) keys += "z\r\r\r\r\r";
  ClearHeadlessKeys();
  AddHeadlessKeys(keys + "q");
  EditMapScreen(edited, "");
  CheckCursor();
  Check(std::memcmp(&edited.cells, screen.data() + 31, sizeof edited.cells) == 0);
  const MapScreen kept = edited;
  if (!(steps & 16)) return 0;

  // The world map editor over the same bytes as WORLD.DAT and MAP.DAT: names
  // shown after moves, then Q. The files stay as they were, and so does the
  // screen the caller holds.
  WriteFile("WORLD.DAT", world.data(), world.size());
  WriteFile("MAP.DAT", screen.data(), screen.size());
  ClearHeadlessKeys();
  AddHeadlessKeys("S" + key::Right + key::Down + key::Left + key::Up + "Q");
  WorldMapEditor("");
  CheckCursor();
  Check(ReadWhole("WORLD.DAT") == world);
  Check(ReadWhole("MAP.DAT") == screen);
  Check(std::memcmp(&edited, &kept, MapScreenSize) == 0);
  return 0;
}
