#pragma once
#include <cstddef>

#include "common/gamedir.h"
#include "common/record_fields.h"

// The world file WORLD.DAT: one 6231-byte record that lays map screens out
// on 80 x 20 blocks. Block b = (y - 1) * 80 + x, 1 (top left) .. 1600.

#pragma pack(push, 1)

struct WorldRecord {
  PString<60> title;
  Int16 blockMap[1600];   // blockMap[b-1]: MAP.DAT record of block b, 0 = none
  Byte reserved1[974];
  Byte hidden[1600];      // hidden[b-1]: 0 = shown, other = hidden
  Byte reserved2[396];
};

#pragma pack(pop)

constexpr int WorldRecordSize = 6231;

static_assert(sizeof(WorldRecord) == WorldRecordSize);
static_assert(offsetof(WorldRecord, title) == 0 && offsetof(WorldRecord, blockMap) == 61 &&
              offsetof(WorldRecord, reserved1) == 3261 && offsetof(WorldRecord, hidden) == 4235 &&
              offsetof(WorldRecord, reserved2) == 5835);

// WORLD.DAT -> world. A missing file is either created (V2CFG): a fresh
// world is built into `world` and saved, and the result is true; or
// reported (MODINST): the missing-file line is written, `world` stays
// unchanged and the result is false. Read errors are fatal.
bool LoadWorld(WorldRecord& world, MissingFile missing);
// world -> WORLD.DAT, replaced whole (never left empty or half written), with
// the access retry against other nodes; failure ends the program with the
// run-time error report.
void SaveWorld(const WorldRecord& world);
// Zeros and the game's title.
void FillFreshWorld(WorldRecord& w);
