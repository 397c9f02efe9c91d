#pragma once
#include <cstddef>

#include "common/record_fields.h"

// ITEMS.DAT: the 99 kinds of item of the game as one block of 20196 bytes,
// item i (from 1) at byte (i - 1) * 204. Bytes not interpreted here belong
// to the game and travel with the table.
#pragma pack(push, 1)
struct ItemRecord {
  PString<30> name;
  PString<40> actionText;
  Byte usedOnce;        // flags: 0 no, anything else yes
  Byte isArmour;
  Byte isWeapon;
  Byte canSell;
  Byte reserved76;
  Int32 goldValue;
  Int16 breakChance;    // breaks one time out of this many; 0 never
  Byte reserved83[2];
  Int16 armourDefence;
  Int16 weaponStrength;
  Byte reserved89[2];
  PString<12> refName;
  PString<30> useText;
  PString<30> description;
  Byte questItem;
  Byte reserved167[37];
};

constexpr int ItemCount = 99;

struct ItemTableRecord {
  ItemRecord items[ItemCount];  // item i at items[i - 1]
};
#pragma pack(pop)

static_assert(sizeof(ItemRecord) == 204);
static_assert(offsetof(ItemRecord, name) == 0);
static_assert(offsetof(ItemRecord, actionText) == 31);
static_assert(offsetof(ItemRecord, usedOnce) == 72);
static_assert(offsetof(ItemRecord, isArmour) == 73);
static_assert(offsetof(ItemRecord, isWeapon) == 74);
static_assert(offsetof(ItemRecord, canSell) == 75);
static_assert(offsetof(ItemRecord, reserved76) == 76);
static_assert(offsetof(ItemRecord, goldValue) == 77);
static_assert(offsetof(ItemRecord, breakChance) == 81);
static_assert(offsetof(ItemRecord, reserved83) == 83);
static_assert(offsetof(ItemRecord, armourDefence) == 85);
static_assert(offsetof(ItemRecord, weaponStrength) == 87);
static_assert(offsetof(ItemRecord, reserved89) == 89);
static_assert(offsetof(ItemRecord, refName) == 91);
static_assert(offsetof(ItemRecord, useText) == 104);
static_assert(offsetof(ItemRecord, description) == 135);
static_assert(offsetof(ItemRecord, questItem) == 166);
static_assert(offsetof(ItemRecord, reserved167) == 167);
static_assert(sizeof(ItemTableRecord) == 20196);

// Reads ITEMS.DAT of the game directory into `table`, or creates an
// all-zero one and says so when it is missing. A short file or any error of
// open, read or close ends the program with the run-time error report.
void LoadItemTable(ItemTableRecord& table);
// Replaces ITEMS.DAT with `table` as one whole record (written beside the
// file and renamed over it, with the access retry); a failure ends the
// program with the run-time error report.
void SaveItemTable(const ItemTableRecord& table);
