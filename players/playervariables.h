#pragma once
#include <string>

#include "players/items.h"
#include "players/player_records.h"

// The three list screens of a player's numbered tables: the items held, the
// byte variables and the long variables. Each changes only the player
// record it is given; the player editor writes the record back.

constexpr int VariableNameCount = 100;
constexpr int VariableNameLength = 60;

// Names of the variables of one kind, entry j (1..100) at names[j - 1],
// from VARLIST.DAT. A name of fewer than two characters counts as none.
struct VariableNameTable {
  std::string names[VariableNameCount];
};
extern VariableNameTable VariableNames;

// Empties the table and fills it from the VARLIST.DAT of the game directory
// with the lines that begin with a backtick and `letter` ('t' byte
// variables, 'p' long variables). A missing file leaves the table empty.
void LoadVariableNames(char letter);

// `items` names the items.
void EditItemsHeld(PlayerRecord& player, const ItemTableRecord& items);
void EditByteVariables(PlayerRecord& player);
void EditLongVariables(PlayerRecord& player);
