#include "players/playervariables.h"

#include <cstdint>

#include "common/files.h"
#include "common/gamedir.h"
#include "common/sharedtext.h"
#include "display/writer.h"
#include "forms/fields.h"
#include "forms/prompts.h"
#include "players/items.h"
#include "players/player_records.h"
#include "text/text.h"

VariableNameTable VariableNames;

void LoadVariableNames(char letter) {
  for (std::string& name : VariableNames.names) name.clear();
  // VARLIST.DAT lies with the other game files, so the names are found also
  // when V2CFG was started by its path from another directory.
  const std::string path = GameFile("VARLIST.DAT");
  if (!FileExists(path)) return;
  SharedText t;
  AssignShared(t, path);
  if (SharedOpenRead(t) != 0) return;
  while (!SharedEof(t)) {
    std::string line = SharedReadLine(t);
    TrimLeadingSpaces(line);
    if (line.size() < 2 || line[0] != '`' || line[1] != letter) continue;
    // Characters 3 and 4 are the number, 01 to 99; a line whose number is
    // anything else names no variable.
    const int32_t n = ParseNumber(line.substr(2, 2));
    if (n < 1 || n > 99) continue;
    std::string name = TextFromWord(line, 2);
    if (name.size() > size_t(VariableNameLength)) name.resize(VariableNameLength);
    VariableNames.names[n - 1] = name;
  }
  SharedClose(t);
}

namespace {

bool NamePresent(int j) { return VariableNames.names[j - 1].size() >= 2; }

// One list screen: which entries it lists and how, its prompts, and the
// table of CurrentPlayer it changes (entry n's field is `first` moved by
// n - 1 elements). The value typed goes through the field's number store:
// one that does not fit the field is refused and the old value stays.
struct ListScreen {
  const char* heading;
  const char* numberPrompt;
  int valueDigits;
  Field<PlayerRecord> first;
  uint32_t stride;
  bool (*listed)(int i);
  std::string (*line)(int i);
  std::string (*valuePrompt)(int n);
};

Field<PlayerRecord> EntryField(const ListScreen& s, int n) {
  Field<PlayerRecord> f = s.first;
  f.offset += s.stride * uint32_t(n - 1);
  return f;
}

std::string ItemName(int i) { return ItemTable.items[i - 1].name.get(); }

std::string VariableLine(int j, int64_t value) {
  return "  `2Var `0" + FitVisible(FormatCommas(j), 2) + "`2 is `%" + FitVisible(FormatCommas(int32_t(value)), 10) +
         "`2(`0" + VariableNames.names[j - 1] + "`2)";
}

const ListScreen ItemsHeldScreen = {
    "`r0`c  `r1`%Items he has...`r0",
    "  Enter # of item to change, enter to quit: ",
    5,
    VALE_FIELD(PlayerRecord, itemsHeld[0]),
    sizeof(Int16),
    [](int i) { return CurrentPlayer.itemsHeld[i - 1].get() != 0; },
    [](int i) {
      return "  `2Item " + FormatCommas(i) + " - `0" + ItemName(i) + "`2 (amount: `%" +
             FormatCommas(CurrentPlayer.itemsHeld[i - 1].get()) + "`2)";
    },
    [](int n) { return "  `2How many `0" + ItemName(n) + "`2's should he have? "; },
};

const ListScreen ByteVariableScreen = {
    "`r0`c  `r1`%Byte variables that are not set to 0...`r0",
    "  Enter # of variable to change, enter to quit: ",
    3,
    VALE_FIELD(PlayerRecord, byteVars[0]),
    sizeof(Byte),
    NamePresent,
    [](int j) { return VariableLine(j, CurrentPlayer.byteVars[j - 1]); },
    [](int n) { return "  `2What is variable `0" + FormatCommas(n) + "`2's value? (max of 256): "; },
};

const ListScreen LongVariableScreen = {
    "`r0`c  `r1`%Long vars being used...`r0",
    "  Enter # of variable to change, enter to quit: ",
    10,
    VALE_FIELD(PlayerRecord, longVars[0]),
    sizeof(Int32),
    NamePresent,
    [](int j) { return VariableLine(j, CurrentPlayer.longVars[j - 1].get()); },
    [](int n) { return "  `2What is variable `0" + FormatCommas(n) + "`2's value? (max of 2.2 bil): "; },
};

// Lists, asks for an entry number and its new value, until the number 0
// (an empty entry, or Enter at once) ends it. After a hang-up every prompt
// ends as Enter on its start value, so the entry prompt reads 0 and the
// screen returns to the editor, which saves.
void RunListScreen(const ListScreen& s) {
  for (;;) {
    WriteLineCodes(s.heading);
    WriteLineCodes("");
    for (int i = 1; i <= 99; ++i)
      if (s.listed(i)) WriteLineCodes(s.line(i));
    WriteLineCodes("");
    WriteCodes(s.numberPrompt);
    const int32_t n = AskNumber(2, 0);
    if (n == 0) return;
    // Below 1 changes nothing; two characters cannot make more than 99.
    if (n >= 1 && n <= 99) {
      WriteLineCodes("");
      WriteCodes(s.valuePrompt(n));
      AskNumberInto(CurrentPlayer, EntryField(s, n), s.valueDigits);
    }
  }
}

}  // namespace

void EditItemsHeld() { RunListScreen(ItemsHeldScreen); }

void EditByteVariables() {
  LoadVariableNames('t');
  RunListScreen(ByteVariableScreen);
}

void EditLongVariables() {
  LoadVariableNames('p');
  RunListScreen(LongVariableScreen);
}
