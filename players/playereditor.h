#pragma once
#include <string_view>

#include "forms/menuform.h"
#include "players/items.h"
#include "players/player_records.h"

// The player editor of V2CFG's main menu: the accounts of TRADER.DAT one
// at a time, with the items-held and variable screens and a search by
// handle or BBS name. `items` names the items held.
void EditPlayers(const ItemTableRecord& items);
// A player record being edited, and the record as it was read, for the
// rule that a record is written back only when the sysop changed it: a
// record written unchanged would overwrite what a node stored meanwhile for
// a player who is on now. `items` names the items held.
struct PlayerEdit {
  PlayerRecord current{};
  PlayerRecord asRead{};
  const ItemTableRecord* items = nullptr;
};
// The editor's screen, on the player being edited.
extern const MenuForm<PlayerEdit> PlayerForm;

// True when `text`, with colour codes removed and upper-cased, occurs in
// `field` treated the same way. An empty search text matches nothing.
bool SearchMatches(std::string_view field, std::string_view text);
// ReadPlayer(n) into both.
void ReadPlayerForEdit(int16_t n, PlayerEdit& edit);
// WritePlayerEdits(n, current, asRead) when current differs from what was
// read, then both hold the record as written; false when there was nothing
// to write.
bool WritePlayerIfChanged(int16_t n, PlayerEdit& edit);
