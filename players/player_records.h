#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/record_fields.h"

// TRADER.DAT: the game's player file, fixed records of 1193 bytes with no
// header; record n (from 1) starts at (n - 1) * 1193. The game's nodes create
// and change the records; the tools only read and rewrite whole records, so
// the bytes the game owns go back unchanged.

#pragma pack(push, 1)
struct PlayerRecord {
  PString<25> handle;      // the player's name in the game
  PString<40> bbsName;     // the caller's name on the BBS
  Int32 gold;              // gold in hand
  Int32 bank;              // gold in the bank
  Byte reserved75[41];     // owned by the game
  Int16 sex;               // 1 male, anything else female
  Byte onNow;              // 1: in the game now
  Byte battling;           // 1: battling or giving an item
  Int16 dead;              // 1 dead, 0 alive
  Int16 busy;              // 1 busy
  Int16 deleted;           // 1: account deleted
  Byte reserved126[2];     // owned by the game
  Int16 mapNumber;         // the map screen the player stands on
  Byte reserved130[2];     // owned by the game
  Int16 x;                 // column on that screen
  Int16 y;                 // row on that screen
  Int16 itemsHeld[99];     // item i (from 1) at itemsHeld[i - 1]
  Int32 longVars[99];      // variable j (from 1) at longVars[j - 1]; [0] experience, [9] last day played
  Byte byteVars[99];       // variable k (from 1) at byteVars[k - 1]
  Byte reserved829[364];   // owned by the game
};
#pragma pack(pop)

constexpr int PlayerRecordSize = 1193;
static_assert(sizeof(PlayerRecord) == PlayerRecordSize);
static_assert(offsetof(PlayerRecord, handle) == 0);
static_assert(offsetof(PlayerRecord, bbsName) == 26);
static_assert(offsetof(PlayerRecord, gold) == 67);
static_assert(offsetof(PlayerRecord, bank) == 71);
static_assert(offsetof(PlayerRecord, reserved75) == 75);
static_assert(offsetof(PlayerRecord, sex) == 116);
static_assert(offsetof(PlayerRecord, onNow) == 118);
static_assert(offsetof(PlayerRecord, battling) == 119);
static_assert(offsetof(PlayerRecord, dead) == 120);
static_assert(offsetof(PlayerRecord, busy) == 122);
static_assert(offsetof(PlayerRecord, deleted) == 124);
static_assert(offsetof(PlayerRecord, reserved126) == 126);
static_assert(offsetof(PlayerRecord, mapNumber) == 128);
static_assert(offsetof(PlayerRecord, reserved130) == 130);
static_assert(offsetof(PlayerRecord, x) == 132);
static_assert(offsetof(PlayerRecord, y) == 134);
static_assert(offsetof(PlayerRecord, itemsHeld) == 136);
static_assert(offsetof(PlayerRecord, longVars) == 334);
static_assert(offsetof(PlayerRecord, byteVars) == 730);
static_assert(offsetof(PlayerRecord, reserved829) == 829);

// What a scan of TRADER.DAT found: the records it read and one summary
// entry per record, record i at summary[i - 1]. A scan into a PlayerScan
// that holds an earlier one overwrites the entries of the records it reads;
// entries beyond them keep what the earlier, longer scan stored. Records
// never scanned read as an empty handle with both flags clear
// (PlayerSummaryFor).
struct PlayerSummaryEntry {
  std::string handle;  // at most 25 characters
  bool busy = false;
  bool battling = false;
};
struct PlayerScan {
  int16_t count = 0;  // records found
  std::vector<PlayerSummaryEntry> summary;
};
// Summary entry of record n (from 1); an empty entry when the scan has not
// read record n.
PlayerSummaryEntry PlayerSummaryFor(const PlayerScan& scan, int16_t n);

// Each opens ProgramDir + "TRADER.DAT", works and closes before it returns,
// with the access retry against other nodes; failures end the program with
// their messages.
void ReadPlayer(int16_t n, PlayerRecord& out);          // record n (ReadDenyWrite)
void WritePlayer(int16_t n, const PlayerRecord& player);  // as record n (WriteDenyAll); never creates
// The sysop's edits of record n: under one WriteDenyAll open, record n is
// read as it is now, the fields in which `edited` differs from asRead (what
// the editor read) are put over it, and the result is written and becomes
// `edited`. What a node or CLEARON wrote meanwhile to the other fields
// stays; a field both changed ends as the sysop set it.
void WritePlayerEdits(int16_t n, PlayerRecord& edited, const PlayerRecord& asRead);
void ScanPlayers(PlayerScan& scan);  // ReadDenyNone
