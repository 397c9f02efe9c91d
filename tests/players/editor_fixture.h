#pragma once
// The game directory fixture for the editors (the directory is also the
// current one, where ITEMS.TXT is written), with helpers to build
// TRADER.DAT and run an editor on a key script.
#include <cstring>
#include <string>
#include <vector>

#include "display/chooser.h"
#include "display/input.h"
#include "display/writer.h"
#include "players/items.h"
#include "players/player_records.h"
#include "tests/support/game_dir_test.h"
#include "tests/support/screen_text.h"

namespace editortest {

class EditorTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    UseTestClock();
    ResetAnsiState();
    InsertMode = true;
  }
  // Runs `editor` on the key script; the script must lead it out.
  template <typename F>
  void Run(const std::string& keys, F editor) {
    ClearHeadlessKeys();
    AddHeadlessKeys(keys);
    editor();
  }
  ItemTableRecord table{};  // the item table the editors are given
};

// A record of random bytes, so that every byte the editor does not own is
// seen to come back unchanged, with the named fields set plainly.
inline PlayerRecord MakePlayer(const std::string& handle, const std::string& bbsName, unsigned seed) {
  PlayerRecord p;
  const Bytes noise = RandomBytes(sizeof p, seed);
  std::memcpy(&p, noise.data(), sizeof p);
  p.handle.set(handle);
  p.bbsName.set(bbsName);
  p.gold.set(100);
  p.bank.set(0);
  p.sex.set(1);
  p.onNow = 0;
  p.battling = 0;
  p.dead.set(0);
  p.busy.set(0);
  p.deleted.set(0);
  return p;
}

inline void WriteTrader(const std::string& path, const std::vector<PlayerRecord>& players) {
  WriteBytes(path, BytesOf(players.data(), players.size() * sizeof(PlayerRecord)));
}

inline std::vector<PlayerRecord> ReadTrader(const std::string& path) {
  const Bytes b = ReadBytes(path);
  std::vector<PlayerRecord> out(b.size() / sizeof(PlayerRecord));
  std::memcpy(out.data(), b.data(), out.size() * sizeof(PlayerRecord));
  return out;
}

inline Bytes RecordBytes(const PlayerRecord& p) { return BytesOf(&p, sizeof p); }

}  // namespace editortest

using namespace editortest;
