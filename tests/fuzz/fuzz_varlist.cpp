// Fuzz target for VARLIST.DAT: any bytes are read as the names of both
// kinds of variable; every name is at most 60 characters, and the byte
// variable screen lists them without fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <stdlib.h>

#include "common/gamedir.h"
#include "display/console.h"
#include "players/player_records.h"
#include "players/playervariables.h"
#include "tests/fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir;
  if (dir.empty()) {
    dir = fuzzscratch::ScratchDir("varlist");
  }
  GameDir = dir;
  FILE* f = std::fopen((dir + "VARLIST.DAT").c_str(), "wb");
  if (!f) abort();
  if (size && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);

  for (char letter : {'t', 'p'}) {
    LoadVariableNames(letter);
    for (const std::string& name : VariableNames.names)
      if (name.size() > size_t(VariableNameLength)) abort();
  }
  // The screen: every named variable listed, then Enter at the prompt.
  StartHeadlessConsole();
  PlayerRecord player{};
  for (auto& v : player.byteVars) v = 0xFF;
  AddHeadlessKeys("\r");
  EditByteVariables(player);
  ClearHeadlessKeys();
  return 0;
}
