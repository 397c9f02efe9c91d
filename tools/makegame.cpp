// makegame DIR: writes a sample game directory, the same bytes on every run.
//
// GAME.DAT (defaults), ITEMS.DAT (a dozen items), TRADER.DAT (eight players
// in every state the editors show), MAP.DAT with WORLD.DAT (four screens on
// the world map, one hidden), VARLIST.DAT, UPDATE.TMP (the players on now),
// NODE1.DAT, and the module TOWER.rud with its screens in TOWER.dat.
//
// The files are written with plain stdio: this tool makes fixtures, it does
// not share them with running nodes.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/gamedir.h"
#include "nodes/nodefile.h"
#include "players/items.h"
#include "players/player_records.h"
#include "shell/gamerecord.h"
#include "world/mapscreen.h"
#include "world/worldfile.h"

namespace {

std::string Dir;

bool WriteBytes(const std::string& name, const void* data, size_t size) {
  const std::string path = Dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "makegame: cannot create %s\n", path.c_str());
    return false;
  }
  const bool ok = std::fwrite(data, 1, size, f) == size;
  if (std::fclose(f) != 0 || !ok) {
    std::fprintf(stderr, "makegame: cannot write %s\n", path.c_str());
    return false;
  }
  return true;
}

bool WriteLines(const std::string& name, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return WriteBytes(name, text.data(), text.size());
}

// Bytes the game owns, filled with a fixed pattern so that round trips show
// whether they travel untouched.
void FillPattern(Byte* p, size_t n, unsigned seed) {
  uint32_t v = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < n; ++i) {
    v = v * 1103515245u + 12345u;
    p[i] = Byte(v >> 16);
  }
}

// ---- GAME.DAT ----------------------------------------------------------

bool MakeGame() {
  GameRecord game;
  DefaultGameRecord(game);
  return WriteBytes("GAME.DAT", &game, sizeof game);
}

// ---- ITEMS.DAT ---------------------------------------------------------

struct ItemSpec {
  const char* name;
  int32_t value;
  int weapon, armour;  // strength, defence (0 = not one)
  bool once, sell, quest;
  int16_t breakChance;
  const char* refName;
  const char* action;
  const char* use;
  const char* description;
};

const ItemSpec Items[] = {
    {"`0Short Sword", 150, 5, 0, false, true, false, 0, "", "You swing the short sword.", "", "A plain iron blade"},
    {"`0Long Sword", 900, 12, 0, false, true, false, 0, "", "The long sword sings.", "", "Well balanced steel"},
    {"`6Leather Armour", 200, 0, 4, false, true, false, 0, "", "", "", "Stiff boiled leather"},
    {"`7Chain Mail", 1200, 0, 10, false, true, false, 0, "", "", "", "Rings of tempered iron"},
    {"`4Healing Potion", 50, 0, 0, true, true, false, 0, "POTION", "You drink the potion.", "`4You feel better!",
     "A small red vial"},
    {"`!Magic Scroll", 300, 0, 0, true, true, false, 0, "SCROLL", "You read the scroll.", "`!Words of fire!",
     "Old runes on vellum"},
    {"Torch", 5, 0, 0, false, true, false, 10, "", "", "The torch flares up.", "Pitch on a stick"},
    {"`#Gold Ring", 5000, 0, 0, false, true, false, 0, "", "", "", "It glitters"},
    {"`%Crystal Key", 0, 0, 0, false, false, true, 0, "TOWERKEY", "", "The key hums.", "Opens the Glass Tower"},
    {"Rope", 15, 0, 0, false, true, false, 25, "", "", "", "Fifty feet of hemp"},
    {"`5Amulet of Night", 25000, 0, 3, false, true, false, 0, "", "", "", "Black stone, cold"},
    {"`2Fishing Pole", 40, 0, 0, false, true, false, 50, "FISHING", "You cast the line.", "", "Bamboo and twine"},
};
constexpr int ItemsMade = int(sizeof Items / sizeof Items[0]);

bool MakeItems() {
  ItemTableRecord table;
  std::memset(&table, 0, sizeof table);
  for (int i = 0; i < ItemsMade; ++i) {
    const ItemSpec& s = Items[i];
    ItemRecord& r = table.items[i];
    r.name.set(s.name);
    r.actionText.set(s.action);
    r.usedOnce = s.once;
    r.isArmour = s.armour > 0;
    r.isWeapon = s.weapon > 0;
    r.canSell = s.sell;
    r.goldValue.set(s.value);
    r.breakChance.set(s.breakChance);
    r.armourDefence.set(int16_t(s.armour));
    r.weaponStrength.set(int16_t(s.weapon));
    r.refName.set(s.refName);
    r.useText.set(s.use);
    r.description.set(s.description);
    r.questItem = s.quest;
  }
  return WriteBytes("ITEMS.DAT", &table, sizeof table);
}

// ---- TRADER.DAT and UPDATE.TMP -----------------------------------------

struct PlayerSpec {
  const char* handle;
  const char* bbsName;
  int32_t gold, bank;
  int16_t sex;
  bool onNow, battling, busy, dead, deleted;
  int16_t map, x, y;
  int32_t experience;
  int32_t lastDay;
};

// Players 1 to 3 are on now; UPDATE.TMP has one record for each of them.
const PlayerSpec Players[] = {
    {"`%Grimwald", "Walter Grimm", 1520, 10000, 1, true, false, false, false, false, 1, 20, 14, 4200, 170},
    {"`4Red `6Ronan", "Ronald Reddy", 75, 0, 1, true, true, true, false, false, 2, 60, 8, 910, 170},
    {"`!Sky`9lark", "Skye Larkin", 12345678, 2000000000, 2, true, false, false, false, false, 3, 41, 18, 1234567,
     170},
    {"`8Old Bones", "Bert Bone", 0, 300, 1, false, false, false, true, false, 4, 40, 10, 50, 150},
    {"`5Vanished", "Vera Nish", 10, 0, 2, false, false, false, false, true, 1, 5, 5, 0, 90},
    {"`2Mossy Pete", "Peter Moss", 999, 1000, 1, false, false, false, false, false, 1, 70, 3, 8800, 169},
    {"Plain Jane", "Jane Plain", 100, 100, 2, false, false, false, false, false, 2, 10, 10, 12, 168},
    {"`#Goldie", "Goldie Hawn-Smith", 2147483647, 1999999999, 2, false, false, false, false, false, 1, 1, 1,
     100000000, 160},
};
constexpr int PlayersMade = int(sizeof Players / sizeof Players[0]);

bool MakePlayers() {
  std::vector<PlayerRecord> records(PlayersMade);
  std::vector<uint8_t> update;
  for (int i = 0; i < PlayersMade; ++i) {
    const PlayerSpec& s = Players[i];
    PlayerRecord& r = records[size_t(i)];
    std::memset(&r, 0, sizeof r);
    FillPattern(r.reserved75, sizeof r.reserved75, unsigned(i) * 4 + 1);
    FillPattern(r.reserved126, sizeof r.reserved126, unsigned(i) * 4 + 2);
    FillPattern(r.reserved130, sizeof r.reserved130, unsigned(i) * 4 + 3);
    FillPattern(r.reserved829, sizeof r.reserved829, unsigned(i) * 4 + 4);
    r.handle.set(s.handle);
    r.bbsName.set(s.bbsName);
    r.gold.set(s.gold);
    r.bank.set(s.bank);
    r.sex.set(s.sex);
    r.onNow = s.onNow;
    r.battling = s.battling;
    r.dead.set(s.dead);
    r.busy.set(s.busy);
    r.deleted.set(s.deleted);
    r.mapNumber.set(s.map);
    r.x.set(s.x);
    r.y.set(s.y);
    // A few items and variables per player, different for each.
    for (int k = 0; k < 3; ++k) {
      const int item = (i * 5 + k * 3) % ItemsMade;
      r.itemsHeld[item].set(int16_t(1 + (i + k) % 4));
    }
    if (i == 6) r.itemsHeld[9].set(-2);  // a damaged amount the editor must still list
    r.longVars[0].set(s.experience);
    r.longVars[9].set(s.lastDay);
    r.longVars[1].set(int32_t(i) * 1000 + 7);
    r.longVars[19].set(i % 2 ? 0 : 100000 + i);
    r.byteVars[0] = Byte(i % 2);
    r.byteVars[4] = Byte(i + 1);
    r.byteVars[6] = Byte(200 + i);
    if (s.onNow) {
      uint8_t u[7] = {uint8_t(s.x), uint8_t(s.y), 0, 0, 0, 0, 0};
      FillPattern(u + 2, 5, 100 + unsigned(i));
      update.insert(update.end(), u, u + 7);
    }
  }
  return WriteBytes("TRADER.DAT", records.data(), records.size() * sizeof(PlayerRecord)) &&
         WriteBytes("UPDATE.TMP", update.data(), update.size());
}

bool MakeVarList() {
  return WriteLines("VARLIST.DAT", {
                                       "; Names of the player variables",
                                       "`t01 Has met the wizard",
                                       "`t05 Quest stage",
                                       "`t07 Old name",
                                       "`t07 Tower visits",
                                       "  `t09 X",
                                       "`p02 Monsters slain",
                                       "`p10 Day last played",
                                       "`p20 Tower treasure",
                                   });
}

// ---- Map screens -------------------------------------------------------

// Colours and characters of the terrain kinds.
struct Ground {
  Int8 fg, bg;
  Byte ch;
  Byte terrain;
};
constexpr Ground Grass{2, 0, '"', TerrainGrass};
constexpr Ground Grass2{10, 0, ',', TerrainGrass};
constexpr Ground Path{6, 0, 177, TerrainGrass};
constexpr Ground Tree{2, 0, 6, TerrainForest};
constexpr Ground Tree2{10, 0, 5, TerrainForest};
constexpr Ground Water{9, 1, 247, TerrainWater};
constexpr Ground Ocean{1, 1, 176, TerrainOcean};
constexpr Ground Rock{8, 0, 30, TerrainRocky};
constexpr Ground Wall{7, 0, 219, TerrainUnpassable};
constexpr Ground Fire{20, 0, 15, TerrainUnpassable};  // red, blinking

void Put(MapScreen& s, int x, int y, Ground g) {
  MapCell& c = s.cells[x - 1][y - 1];
  c.foreground = g.fg;
  c.background = g.bg;
  c.character = g.ch;
  c.terrain = g.terrain;
}

void Fill(MapScreen& s, int x1, int y1, int x2, int y2, Ground g) {
  for (int x = x1; x <= x2; ++x)
    for (int y = y1; y <= y2; ++y) Put(s, x, y, g);
}

void Label(MapScreen& s, int x, int y, const char* text, Int8 fg) {
  for (int i = 0; text[i]; ++i) Put(s, x + i, y, Ground{fg, 0, Byte(text[i]), TerrainUnpassable});
}

void Warp(MapScreen& s, int slot, int x, int y, int16_t map, int wx, int wy) {
  HotSpot& h = s.hotSpots[slot - 1];
  h.x = Int8(x);
  h.y = Int8(y);
  h.warpMap.set(map);
  h.warpX = Int8(wx);
  h.warpY = Int8(wy);
}

void RefSpot(MapScreen& s, int slot, int x, int y, const char* name, const char* file) {
  HotSpot& h = s.hotSpots[slot - 1];
  h.x = Int8(x);
  h.y = Int8(y);
  h.refName.set(name);
  h.refFile.set(file);
}

void Start(MapScreen& s, const char* name) {
  std::memset(&s, 0, sizeof s);
  s.name.set(name);
}

// Screen 1: a meadow with a path, a forest edge and a camp fire.
void Meadow(MapScreen& s) {
  Start(s, "`2Green Meadow");
  for (int x = 1; x <= 80; ++x)
    for (int y = 1; y <= 20; ++y) Put(s, x, y, (x * 7 + y * 3) % 5 ? Grass : Grass2);
  Fill(s, 1, 1, 80, 2, Tree);
  Fill(s, 1, 10, 80, 10, Path);
  Fill(s, 40, 1, 40, 20, Path);
  Put(s, 22, 14, Fire);
  Label(s, 30, 17, "MEADOW", 14);
  Warp(s, 1, 80, 10, 2, 2, 10);   // east to the lake
  Warp(s, 2, 40, 1, 3, 40, 19);   // north into the forest
  RefSpot(s, 3, 20, 15, "SIGNPOST", "MEADOW.REF");
}

// Screen 2: a lake shore, open water to the west.
void Lake(MapScreen& s) {
  Start(s, "Lake Shore");
  Fill(s, 1, 1, 80, 20, Grass);
  Fill(s, 1, 1, 30, 20, Ocean);
  Fill(s, 31, 1, 50, 20, Water);
  Fill(s, 51, 9, 80, 11, Path);
  Put(s, 51, 4, Rock);
  Put(s, 52, 4, Rock);
  Warp(s, 1, 80, 10, 1, 2, 10);
  RefSpot(s, 2, 51, 15, "FISHING", "LAKE.REF");
}

// Screen 3: dark forest, with a random ref and game bytes in its tail.
void Forest(MapScreen& s) {
  Start(s, "`6Dark `2Forest");
  for (int x = 1; x <= 80; ++x)
    for (int y = 1; y <= 20; ++y) Put(s, x, y, (x + y) % 3 ? Tree : Tree2);
  Fill(s, 39, 1, 41, 20, Path);
  Warp(s, 1, 40, 20, 1, 40, 2);
  RefSpot(s, 2, 41, 5, "HERMIT", "FOREST.REF");
  s.refChance.set(20);
  s.refFile.set("FOREST.REF");
  s.refName.set("WOLVES");
  FillPattern(s.reserved, sizeof s.reserved, 3);
}

// Screen 4: a hidden cave where fighting is not allowed.
void Cave(MapScreen& s) {
  Start(s, "`8Hidden Cave");
  Fill(s, 1, 1, 80, 20, Wall);
  Fill(s, 10, 5, 70, 15, Rock);
  Fill(s, 38, 15, 42, 20, Path);
  Label(s, 34, 7, "TREASURE", 14);
  RefSpot(s, 1, 40, 10, "TREASURE", "CAVE.REF");
  Warp(s, 2, 40, 20, 1, 40, 11);
  s.noFighting = 1;
}

// The module's screens.
void TowerGate(MapScreen& s) {
  Start(s, "`9Glass Tower Gate");
  Fill(s, 1, 1, 80, 20, Grass);
  Fill(s, 30, 3, 50, 17, Ground{11, 1, 178, TerrainUnpassable});
  Fill(s, 39, 17, 41, 20, Path);
  Label(s, 34, 10, "GLASS TOWER", 15);
  RefSpot(s, 1, 40, 17, "DOOR", "TOWER.REF");
}

void TowerTop(MapScreen& s) {
  Start(s, "`9Glass Tower Top");
  Fill(s, 1, 1, 80, 20, Ground{0, 1, ' ', TerrainUnpassable});
  Fill(s, 20, 5, 60, 15, Ground{11, 0, 177, TerrainRocky});
  RefSpot(s, 1, 40, 10, "SUMMIT", "TOWER.REF");
  s.noFighting = 1;
}

constexpr int BlockOf(int x, int y) { return (y - 1) * 80 + x; }

bool MakeWorld() {
  std::vector<MapScreen> screens(4);
  Meadow(screens[0]);
  Lake(screens[1]);
  Forest(screens[2]);
  Cave(screens[3]);
  if (!WriteBytes("MAP.DAT", screens.data(), screens.size() * sizeof(MapScreen))) return false;

  WorldRecord w;
  FillFreshWorld(w);
  w.blockMap[BlockOf(41, 10) - 1].set(1);  // meadow in the middle
  w.blockMap[BlockOf(42, 10) - 1].set(2);  // lake to the east
  w.blockMap[BlockOf(41, 9) - 1].set(3);   // forest to the north
  w.blockMap[BlockOf(41, 11) - 1].set(4);  // cave to the south, hidden
  w.hidden[BlockOf(41, 11) - 1] = 1;
  return WriteBytes("WORLD.DAT", &w, sizeof w);
}

// The module replaces the lake's block (record 2) and adds a screen on the
// empty block east of it.
bool MakeModule() {
  std::vector<MapScreen> screens(2);
  TowerGate(screens[0]);
  TowerTop(screens[1]);
  if (!WriteBytes("TOWER.dat", screens.data(), screens.size() * sizeof(MapScreen))) return false;
  return WriteLines("TOWER.rud", {
                                     "; The Glass Tower, a small module for the sample game",
                                     "IGMNAME: Glass Tower",
                                     "REPLACESCREEN: " + std::to_string(BlockOf(42, 10)) + " 1 SHOW",
                                     "REPLACESCREEN: " + std::to_string(BlockOf(43, 10)) + " 2",
                                     "INSTALLMESSAGE:",
                                     "  `9The Glass Tower`2 now stands by the lake.",
                                     "  `2Its top is hidden until a ref shows it.",
                                 });
}

// NODE1.DAT as V2CFG makes it for a new node 1: the defaults and the banner.
bool MakeNode() {
  GameDir = Dir + "/";
  NodeConfig node;
  PrepareNodeConfig(1, node);
  return true;
}

}  // namespace

constexpr char Usage[] = "usage: makegame DIR\nWrites a sample game directory into DIR, made if need be.\n";

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs(Usage, stderr);
    return 2;
  }
  // An argument beginning with "-" is an option, never a directory to fill
  // (such a directory is named "./-x").
  const std::string arg = argv[1];
  if (arg == "--help" || arg == "-h") {
    std::fputs(Usage, stdout);
    return 0;
  }
  if (arg[0] == '-') {
    std::fprintf(stderr, "makegame: unknown option %s\n%s", arg.c_str(), Usage);
    return 2;
  }
  Dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(Dir, ec);
  if (ec) {
    std::fprintf(stderr, "makegame: cannot create %s: %s\n", Dir.c_str(), ec.message().c_str());
    return 1;
  }
  const bool ok = MakeGame() && MakeItems() && MakePlayers() && MakeVarList() && MakeWorld() && MakeModule() &&
                  MakeNode();
  return ok ? 0 : 1;
}
