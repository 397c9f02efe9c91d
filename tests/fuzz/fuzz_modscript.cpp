// Fuzz target for the module script runner: any bytes as a module script are
// installed and then uninstalled on a small scratch game (three map screens,
// two module screens). The run never stops half way, MAP.DAT stays whole
// records of known screens, and WORLD.DAT one record.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/gamedir.h"
#include "display/console.h"
#include "modinst/module_script.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "world/mapscreen.h"
#include "world/worldfile.h"

namespace {

void WriteFile(const char* name, const void* data, size_t size) {
  FILE* f = std::fopen(name, "wb");
  if (!f) abort();
  if (size && std::fwrite(data, 1, size, f) != size) abort();
  if (std::fclose(f) != 0) abort();
}

std::vector<uint8_t> ReadFile(const char* name) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(name, "rb");
  if (!f) return bytes;
  uint8_t buf[65536];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + got);
  std::fclose(f);
  return bytes;
}

MapScreen Named(const char* name) {
  MapScreen s;
  std::memset(&s, 0, sizeof s);
  s.name.set(name);
  s.cells[0][0].character = uint8_t(name[0]);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    if (chdir(fuzzscratch::ScratchDir("modscript").c_str()) != 0) abort();
    GameDir.clear();
    StartHeadlessConsole();
    ready = true;
  }
  // Scripts of a hundred lines say all there is to say; longer ones only
  // make every run slower.
  if (size > 2048) return 0;

  const MapScreen map[3] = {Named("Map 1"), Named("Map 2"), Named("Map 3")};
  WriteFile("MAP.DAT", map, sizeof map);
  WorldRecord w;
  FillFreshWorld(w);
  w.blockMap[99].set(2);   // block 100 has screen 2
  w.blockMap[4].set(3);    // block 5 has screen 3
  w.blockMap[6].set(77);   // block 7 names a record MAP.DAT lacks
  WriteFile("WORLD.DAT", &w, sizeof w);
  const MapScreen module[2] = {Named("Module 1"), Named("Module 2")};
  WriteFile("FUZZ.dat", module, sizeof module);
  WriteFile("FUZZ.rud", data, size);
  std::remove("FUZZ.sav");

  StartHeadlessConsole();
  RunModuleScript("FUZZ.rud", "FUZZ.dat", ScriptMode::Install);
  RunModuleScript("FUZZ.rud", "FUZZ.sav", ScriptMode::Uninstall);

  const std::vector<uint8_t> after = ReadFile("MAP.DAT");
  if (after.size() % MapScreenSize != 0 || after.size() < sizeof map) abort();
  if (ReadFile("WORLD.DAT").size() != size_t(WorldRecordSize)) abort();
  // Record 1 lies on no block and never changes. Every other record,
  // appended ones included, holds one of the five screens whole: screens
  // move between records (two lines for one record number save different
  // old screens), but none is ever torn, zeroed or made up.
  if (std::memcmp(after.data(), &map[0], MapScreenSize) != 0) abort();
  for (size_t r = 1; r < after.size() / MapScreenSize; ++r) {
    const uint8_t* rec = after.data() + r * MapScreenSize;
    bool known = false;
    for (const MapScreen& m : map) known = known || std::memcmp(rec, &m, MapScreenSize) == 0;
    for (const MapScreen& m : module) known = known || std::memcmp(rec, &m, MapScreenSize) == 0;
    if (!known) abort();
  }
  return 0;
}
