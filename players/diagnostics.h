#pragma once
#include <cstdint>

// The diagnostics of the players on now: UPDATE.TMP, which the game's nodes
// keep while players are in the game, one 7-byte record per player (record
// i for player i of TRADER.DAT), listed with the handle, the position and
// the BATTLE and BUSY marks.

#pragma pack(push, 1)
struct UpdateRecord {
  int8_t x;           // column on the map screen
  int8_t y;           // row on the map screen
  uint8_t rest[5];    // written by the game; not interpreted here
};
#pragma pack(pop)
constexpr int UpdateRecordSize = 7;
static_assert(sizeof(UpdateRecord) == UpdateRecordSize);

// The diagnostics screen; returns to the main menu. A missing UPDATE.TMP
// returns at once; a read that fails ends the program.
void ShowDiagnostics();
