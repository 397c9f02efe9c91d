// Fuzz target for the record decoders: any bytes as MAP.DAT, WORLD.DAT,
// TRADER.DAT, GAME.DAT and ITEMS.DAT are read through the programs' own
// readers, every text field decodes to at most its maximum length, and a
// record written back leaves the file byte for byte as it was.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <stdlib.h>

#include "common/gamedir.h"
#include "players/items.h"
#include "players/player_records.h"
#include "shell/gamerecord.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "world/mapscreen.h"
#include "world/worldfile.h"

namespace {

// Empty until the first input sets it. ScratchDir's path ends in "/", so file names are appended
// to it directly.
std::string Dir;

// Aborts rather than using assert, so a failed check still stops the run in a build with NDEBUG.
void Check(bool ok) {
  if (!ok) abort();
}

void WriteFile(const std::string& name, const uint8_t* data, size_t size) {
  FILE* f = std::fopen((Dir + name).c_str(), "wb");
  Check(f != nullptr);
  if (size) Check(std::fwrite(data, 1, size, f) == size);
  Check(std::fclose(f) == 0);
}

std::vector<uint8_t> ReadFile(const std::string& name) {
  std::vector<uint8_t> b;
  FILE* f = std::fopen((Dir + name).c_str(), "rb");
  Check(f != nullptr);
  uint8_t buf[65536];
  for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) b.insert(b.end(), buf, buf + got);
  std::fclose(f);
  return b;
}

// The input as exactly `size` bytes: cut, or repeated to fill.
std::vector<uint8_t> Sized(const uint8_t* data, size_t n, size_t size) {
  // Copied in whole runs: a loop per byte would be most of a run's time.
  std::vector<uint8_t> b(size, 0);
  // With n = 3 and size = 8 the copies start at 0, 3 and 6 and take 3, 3 and 2 bytes. An empty
  // input leaves the zeros; without the test of n, i would never advance.
  for (size_t i = 0; n && i < size; i += n) std::memcpy(b.data() + i, data, std::min(n, size - i));
  return b;
}

template <int N>
void CheckText(const PString<N>& s) {
  Check(s.get().size() <= size_t(N));
  // The length byte comes from the input and may exceed N: for N = 25, a length of 200 must decode
  // to 25 characters and a length of 7 to 7.
  Check(s.get().size() == size_t(s.length > N ? N : s.length));
}

void CheckScreen(const MapScreen& s) {
  CheckText(s.name);
  CheckText(s.refFile);
  CheckText(s.refName);
  for (const HotSpot& h : s.hotSpots) {
    CheckText(h.refName);
    CheckText(h.refFile);
  }
}

void FuzzMap(const uint8_t* data, size_t size) {
  WriteFile("MAP.DAT", data, size);
  const int16_t records = MapRecordCount(Dir + "MAP.DAT");
  // The division drops a partial record at the end. The caller caps size at four screens, so the
  // cast to int16_t loses nothing.
  Check(records == int16_t(size / MapScreenSize));
  for (int16_t n = 1; n <= records && n <= 3; ++n) {
    MapScreen screen;
    ReadMapScreen(n, screen);
    CheckScreen(screen);
    // Records count from 1, so record 2 starts MapScreenSize bytes into the input. Comparing
    // before the write shows whether a difference came from reading or from writing.
    Check(std::memcmp(&screen, data + size_t(n - 1) * MapScreenSize, MapScreenSize) == 0);
    WriteMapScreen(n, screen);
  }
  const std::vector<uint8_t> after = ReadFile("MAP.DAT");
  // The whole file is compared, so a partial record at the end must survive the writes too. An
  // empty input skips memcmp, whose pointers could be null.
  Check(after.size() == size && (size == 0 || std::memcmp(after.data(), data, size) == 0));
}

void FuzzWorld(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> b = Sized(data, size, WorldRecordSize);
  WriteFile("WORLD.DAT", b.data(), b.size());
  WorldRecord world;
  Check(LoadWorld(world, MissingFile::Create));
  CheckText(world.title);
  SaveWorld(world);
  Check(ReadFile("WORLD.DAT") == b);
}

void FuzzPlayers(const uint8_t* data, size_t size) {
  // At most three whole records are kept and the remainder is dropped, so the count expected from
  // the scan is exact.
  const size_t records = size / PlayerRecordSize > 3 ? 3 : size / PlayerRecordSize;
  const std::vector<uint8_t> b(data, data + records * PlayerRecordSize);
  WriteFile("TRADER.DAT", b.data(), b.size());
  PlayerScan scan;
  ScanPlayers(scan);
  Check(scan.count == int16_t(records));
  for (int16_t n = 1; n <= scan.count; ++n) {
    Check(PlayerSummaryFor(scan, n).handle.size() <= 25);
    PlayerRecord player;
    ReadPlayer(n, player);
    CheckText(player.handle);
    CheckText(player.bbsName);
    WritePlayer(n, player);
  }
  Check(ReadFile("TRADER.DAT") == b);
}

void FuzzGameAndItems(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> g = Sized(data, size, sizeof(GameRecord));
  WriteFile("GAME.DAT", g.data(), g.size());
  GameRecord game;
  LoadGameRecord(game);
  CheckText(game.editorPath);
  // This record is compared in memory and not written back.
  Check(std::memcmp(&game, g.data(), g.size()) == 0);

  // The item table goes through no file: the bytes are copied over the struct, and only its text
  // fields are checked.
  const std::vector<uint8_t> t = Sized(data, size, sizeof(ItemTableRecord));
  ItemTableRecord table;
  std::memcpy(&table, t.data(), t.size());
  for (const ItemRecord& item : table.items) {
    CheckText(item.name);
    CheckText(item.actionText);
    CheckText(item.refName);
    CheckText(item.useText);
    CheckText(item.description);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Runs once per process, before any file is written. GameDir gets the same path for the readers
  // that are passed none.
  if (Dir.empty()) {
    Dir = fuzzscratch::ScratchDir("records");
    GameDir = Dir;
  }
  if (size > 4 * MapScreenSize) size = 4 * MapScreenSize;
  FuzzMap(data, size);
  FuzzWorld(data, size);
  FuzzPlayers(data, size);
  FuzzGameAndItems(data, size);
  return 0;
}
