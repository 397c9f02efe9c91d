#pragma once
#include <cstdint>

#include "display/console.h"
#include "display/keycodes.h"

// One key of the world editors as a pair: the character, or 0 and the scan
// code. Reading the pair at once keeps the scan code of an arrow pressed at
// a "hit a key" prompt from being taken for a command letter afterwards.
inline KeyPair ReadWorldKey() {
  KeyPair k;
  k.ch = uint8_t(ReadKey());
  if (k.ch == 0) k.scan = uint8_t(ReadKey());
  return k;
}

// The connection is gone: the editor leaves as its own leaving key would.
inline bool IsHangUp(const KeyPair& k) { return k.ch == 0 && k.scan == ScanHangUp; }
