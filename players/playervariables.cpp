#include "players/playervariables.h"

#include <cstdint>

#include "common/files.h"
#include "common/gamedir.h"
#include "common/share.h"
#include "text/text.h"
#include "display/input.h"
#include "display/writer.h"
#include "players/items.h"
#include "players/player_records.h"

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
// table entry it changes. The value typed is kept only when it lies within
// [low, high] of the table's field; otherwise the old value stays.
struct ListScreen {
  const char* heading;
  const char* numberPrompt;
  int valueDigits;
  int32_t low, high;
  bool (*listed)(int i);
  std::string (*line)(int i);
  std::string (*valuePrompt)(int n);
  int32_t (*get)(int n);
  void (*set)(int n, int32_t v);
};

std::string ItemName(int i) { return ItemTable.items[i - 1].name.get(); }

std::string VariableLine(int j, int32_t value) {
  return "  `2Var `0" + FitVisible(FormatCommas(j), 2) + "`2 is `%" + FitVisible(FormatCommas(value), 10) +
         "`2(`0" + VariableNames.names[j - 1] + "`2)";
}

const ListScreen ItemsHeldScreen = {
    "`r0`c  `r1`%Items he has...`r0",
    "  Enter # of item to change, enter to quit: ",
    5, INT16_MIN, INT16_MAX,
    [](int i) { return CurrentPlayer.itemsHeld[i - 1].get() != 0; },
    [](int i) {
      return "  `2Item " + FormatCommas(i) + " - `0" + ItemName(i) + "`2 (amount: `%" +
             FormatCommas(CurrentPlayer.itemsHeld[i - 1].get()) + "`2)";
    },
    [](int n) { return "  `2How many `0" + ItemName(n) + "`2's should he have? "; },
    [](int n) { return int32_t(CurrentPlayer.itemsHeld[n - 1].get()); },
    [](int n, int32_t v) { CurrentPlayer.itemsHeld[n - 1].set(int16_t(v)); },
};

const ListScreen ByteVariableScreen = {
    "`r0`c  `r1`%Byte variables that are not set to 0...`r0",
    "  Enter # of variable to change, enter to quit: ",
    3, 0, 255,
    NamePresent,
    [](int j) { return VariableLine(j, CurrentPlayer.byteVars[j - 1]); },
    [](int n) { return "  `2What is variable `0" + FormatCommas(n) + "`2's value? (max of 256): "; },
    [](int n) { return int32_t(CurrentPlayer.byteVars[n - 1]); },
    [](int n, int32_t v) { CurrentPlayer.byteVars[n - 1] = uint8_t(v); },
};

const ListScreen LongVariableScreen = {
    "`r0`c  `r1`%Long vars being used...`r0",
    "  Enter # of variable to change, enter to quit: ",
    10, INT32_MIN, INT32_MAX,
    NamePresent,
    [](int j) { return VariableLine(j, CurrentPlayer.longVars[j - 1].get()); },
    [](int n) { return "  `2What is variable `0" + FormatCommas(n) + "`2's value? (max of 2.2 bil): "; },
    [](int n) { return CurrentPlayer.longVars[n - 1].get(); },
    [](int n, int32_t v) { CurrentPlayer.longVars[n - 1].set(v); },
};

// Lists, asks for an entry number and its new value, until the number 0
// (an empty entry, or Enter at once) ends it. A dropped connection makes
// every prompt end as Enter on its start value, so the entry prompt then
// reads 0 and the screen returns to the editor, which saves.
void RunListScreen(const ListScreen& s) {
  for (;;) {
    WriteLineCodes(s.heading);
    WriteLineCodes("");
    for (int i = 1; i <= 99; ++i)
      if (s.listed(i)) WriteLineCodes(s.line(i));
    WriteLineCodes("");
    WriteCodes(s.numberPrompt);
    const int32_t n = InputNumber(0, 0, 2, 1, 15, 0);
    if (n == 0) return;
    // The two-character field cannot hold more than 99; below 1 changes nothing.
    if (n >= 1 && n <= 99) {
      WriteLineCodes("");
      WriteCodes(s.valuePrompt(n));
      const int32_t v = InputNumber(0, 0, s.valueDigits, 1, 15, s.get(n));
      if (v >= s.low && v <= s.high) s.set(n, v);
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
