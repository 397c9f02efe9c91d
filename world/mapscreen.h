#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/gamedir.h"
#include "common/record_fields.h"

// Map screens: one 80 x 20 picture of coloured cells with terrain, ten hot
// spots and a few settings for the whole screen. MAP.DAT, extracted screen
// files and a module's data and backup files are all sequences of these
// 11451-byte records without a header; record n starts at (n - 1) * 11451.

#pragma pack(push, 1)

struct MapCell {
  Int8 foreground;   // 0..15 PC colours; 16..31 colour - 16, blinking
  Int8 background;   // 0..7
  Byte character;    // CP437 code shown in the cell
  Byte reserved[2];
  Byte terrain;      // see the Terrain constants
};

struct HotSpot {
  Int16 warpMap;     // map record to warp to
  Int8 x, y;         // position on this screen; both 0 = free slot
  Int8 warpX, warpY; // position to warp to
  PString<12> refName;
  PString<12> refFile;
  Byte reserved[100];
};

// A screen's picture, and the world map of blocks, are 80 columns by 20
// rows, the grid editor's size.
constexpr int MapColumns = 80;
constexpr int MapRows = 20;

struct MapScreen {
  PString<30> name;
  MapCell cells[MapColumns][MapRows];  // cells[x-1][y-1]: stored column by column
  HotSpot hotSpots[10];
  Int32 refChance;
  PString<12> refFile;
  PString<12> refName;
  Byte noFighting;        // 0 = player fighting allowed
  Byte reserved[469];
};

#pragma pack(pop)

constexpr int MapScreenSize = 11451;

static_assert(sizeof(MapCell) == 6);
static_assert(offsetof(MapCell, foreground) == 0 && offsetof(MapCell, background) == 1 &&
              offsetof(MapCell, character) == 2 && offsetof(MapCell, reserved) == 3 &&
              offsetof(MapCell, terrain) == 5);
static_assert(sizeof(HotSpot) == 132);
static_assert(offsetof(HotSpot, warpMap) == 0 && offsetof(HotSpot, x) == 2 && offsetof(HotSpot, y) == 3 &&
              offsetof(HotSpot, warpX) == 4 && offsetof(HotSpot, warpY) == 5 &&
              offsetof(HotSpot, refName) == 6 && offsetof(HotSpot, refFile) == 19 &&
              offsetof(HotSpot, reserved) == 32);
static_assert(sizeof(MapScreen) == MapScreenSize);
static_assert(offsetof(MapScreen, name) == 0 && offsetof(MapScreen, cells) == 31 &&
              offsetof(MapScreen, hotSpots) == 9631 && offsetof(MapScreen, refChance) == 10951 &&
              offsetof(MapScreen, refFile) == 10955 && offsetof(MapScreen, refName) == 10968 &&
              offsetof(MapScreen, noFighting) == 10981 && offsetof(MapScreen, reserved) == 10982);

// Terrain types of a cell.
constexpr Byte TerrainUnpassable = 0;
constexpr Byte TerrainGrass = 1;
constexpr Byte TerrainRocky = 2;
constexpr Byte TerrainWater = 3;
constexpr Byte TerrainOcean = 4;
constexpr Byte TerrainForest = 5;

// 1601 at start-up, then the record number of the last screen appended.
extern int16_t MapRecordLimit;

// MAP.DAT record n -> out (ReadDenyWrite, CheckFileError windows labelled
// "MAP.DAT" around open, seek and read).
void ReadMapScreen(int16_t n, MapScreen& out);
// The same for any file of screens; the CheckFileError label is the file name.
void ReadMapScreenFrom(std::string_view file, int16_t n, MapScreen& out);
// screen -> MAP.DAT record n (WriteDenyAll). Open and write ride out other
// nodes with the access retry; any failure ends the program with the
// run-time error report.
void WriteMapScreen(int16_t n, const MapScreen& screen);
// Adds screen at the end of MAP.DAT and returns its record number.
// V2CFG (MissingFile::Create) creates a missing MAP.DAT with it as record 1
// and keeps MapRecordLimit at the record appended; MODINST
// (MissingFile::Report) stops with "MAP.DAT not found!" and leaves the
// limit alone.
int16_t AppendMapScreen(const MapScreen& screen, MissingFile missing);
// Appends the blank screen of `block` (V2CFG) and returns its record number.
int16_t CreateMapScreen(int16_t block);
// The blank screen: zeros, the name "Screen <block with commas>", every cell
// cyan shade block (176) on black, terrain 0.
void FillBlankScreen(MapScreen& s, int16_t block);
// Whole records in a file of screens; -1 when it cannot be opened.
int16_t MapRecordCount(std::string_view file);
