// Fuzz target for the diagnostics: any bytes as UPDATE.TMP (beside a small
// player file) are listed without a crash, whole records only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <stdlib.h>

#include "common/gamedir.h"
#include "display/console.h"
#include "players/diagnostics.h"
#include "players/player_records.h"
#include "tests/fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir;
  if (dir.empty()) {
    dir = fuzzscratch::ScratchDir("update");
    StartHeadlessConsole();
    // Two players, the second named with colour codes and an ANSI sequence.
    PlayerRecord players[2] = {};
    players[0].handle.set("Ann");
    players[1].handle.set("`#Bo\x1b[1;31mb");
    players[1].battling = 1;
    FILE* t = std::fopen((dir + "TRADER.DAT").c_str(), "wb");
    if (!t || std::fwrite(players, sizeof players, 1, t) != 1) abort();
    std::fclose(t);
  }
  GameDir = dir;
  // A few screens of records say all there is to say: every record takes
  // the same path, and more of them only make each run slower.
  if (size > 1024) size = 1024;
  FILE* f = std::fopen((dir + "UPDATE.TMP").c_str(), "wb");
  if (!f) abort();
  if (size && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);

  ClearHeadlessKeys();
  AddHeadlessKeys(" ");
  ShowDiagnostics();
  return 0;
}
