/*
 * Lists the items, byte variables and long variables of one player record and lets the sysop
 * change their values in memory. Each of the three edit functions hands RunListScreen a constant
 * table that says which rows to show, how to word them and where the values lie. The two variable
 * screens share one name table, so each loads its own kind of names before it runs. The items
 * screen instead wraps the record together with the item table that supplies the names.
 */
#include "players/playervariables.h"

#include <cstdint>

#include "common/files.h"
#include "common/gamedir.h"
#include "common/sharedtext.h"
#include "forms/fields.h"
#include "forms/listscreen.h"
#include "players/items.h"
#include "players/player_records.h"
#include "text/text.h"

// Holds the names of one kind at a time: whatever LoadVariableNames read last decides whether
// entry j names a byte or a long variable.
VariableNameTable VariableNames;

void LoadVariableNames(char letter) {
  // Cleared before the early returns below, otherwise a file that is missing or cannot be opened
  // would leave the byte names standing beside the long variables.
  for (std::string& name : VariableNames.names) name.clear();
  // VARLIST.DAT lies with the other game files, so the names are found also
  // when V2CFG was started by its path from another directory.
  const std::string path = GameFile("VARLIST.DAT");
  if (FileStateOf(path) != FileState::Present) return;
  SharedText t;
  AssignShared(t, path);
  if (SharedOpenRead(t) != 0) return;
  while (!SharedEof(t)) {
    std::string line = SharedReadLine(t);
    TrimLeadingSpaces(line);
    // The size test must come first, as it guards line[1]. A line of exactly two characters
    // passes, and substr(2, 2) then yields an empty string rather than throwing.
    if (line.size() < 2 || line[0] != '`' || line[1] != letter) continue;
    // Characters 3 and 4 are the number, 01 to 99; a line whose number is
    // anything else names no variable.
    const int32_t n = ParseNumber(line.substr(2, 2));
    if (n < 1 || n > 99) continue;
    std::string name = TextFromWord(line, 2);
    if (name.size() > size_t(VariableNameLength)) name.resize(VariableNameLength);
    // Number 7 goes to names[6]. When two lines carry the same number, the later one replaces the
    // earlier.
    VariableNames.names[n - 1] = name;
  }
  SharedClose(t);
}

namespace {

// Looks at the name alone, so a named variable is listed even when its value is 0, and one without
// a name is left out whatever it holds.
bool NamePresent(const PlayerRecord&, int j) { return VariableNames.names[j - 1].size() >= 2; }

// What the items-held screen lists: the player's amounts, and the item
// table that names them.
struct HeldItems {
  // A copy, not a reference: the screen reaches the amounts by their place inside HeldItems, so
  // the record has to lie within it.
  PlayerRecord player;
  const ItemTableRecord* names;
};

std::string ItemName(const HeldItems& held, int i) { return held.names->items[i - 1].name.get(); }

std::string VariableLine(int j, int64_t value) {
  return "  `2Var `0" + FitVisible(FormatCommas(j), 2) + "`2 is `%" + FitVisible(FormatCommas(int32_t(value)), 10) +
         "`2(`0" + VariableNames.names[j - 1] + "`2)";
}

// Each screen changes one table of the player record it is given.
const ListScreen<HeldItems> ItemsHeldScreen = {
    "`r0`c  `r1`%Items he has...`r0",
    "  Enter # of item to change, enter to quit: ",
    5,
    VALE_FIELD(HeldItems, player.itemsHeld[0]),
    sizeof(Int16),
    [](const HeldItems& h, int i) { return h.player.itemsHeld[i - 1].get() != 0; },
    [](const HeldItems& h, int i) {
      return "  `2Item " + FormatCommas(i) + " - `0" + ItemName(h, i) + "`2 (amount: `%" +
             FormatCommas(h.player.itemsHeld[i - 1].get()) + "`2)";
    },
    [](const HeldItems& h, int n) { return "  `2How many `0" + ItemName(h, n) + "`2's should he have? "; },
};

const ListScreen<PlayerRecord> ByteVariableScreen = {
    "`r0`c  `r1`%Byte variables that are not set to 0...`r0",
    "  Enter # of variable to change, enter to quit: ",
    3,
    VALE_FIELD(PlayerRecord, byteVars[0]),
    sizeof(Byte),
    NamePresent,
    [](const PlayerRecord& p, int j) { return VariableLine(j, p.byteVars[j - 1]); },
    [](const PlayerRecord&, int n) {
      return "  `2What is variable `0" + FormatCommas(n) + "`2's value? (max of 256): ";
    },
};

// The first element and the element size locate a value: variable 10 lies 9 * 4 = 36 bytes after
// longVars[0].
const ListScreen<PlayerRecord> LongVariableScreen = {
    "`r0`c  `r1`%Long vars being used...`r0",
    "  Enter # of variable to change, enter to quit: ",
    10,
    VALE_FIELD(PlayerRecord, longVars[0]),
    sizeof(Int32),
    NamePresent,
    [](const PlayerRecord& p, int j) { return VariableLine(j, p.longVars[j - 1].get()); },
    [](const PlayerRecord&, int n) {
      return "  `2What is variable `0" + FormatCommas(n) + "`2's value? (max of 2.2 bil): ";
    },
};

}  // namespace

void EditItemsHeld(PlayerRecord& player, const ItemTableRecord& items) {
  HeldItems held{player, &items};
  RunListScreen(ItemsHeldScreen, held);
  // The amounts reach the caller's record here, once the screen has returned; until then the edits
  // exist only in the copy.
  player = held.player;
}

void EditByteVariables(PlayerRecord& player) {
  LoadVariableNames('t');
  RunListScreen(ByteVariableScreen, player);
}

void EditLongVariables(PlayerRecord& player) {
  LoadVariableNames('p');
  RunListScreen(LongVariableScreen, player);
}
