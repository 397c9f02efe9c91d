// Fuzz target for the node setup screen: any bytes as NODE0.DAT are read,
// drawn (lines 2, 3, 6 and 13 given their keys' own text) and written back on Q
// as exactly 16 lines of at most 50 characters, each ended by CR LF.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <stdlib.h>

#include "common/gamedir.h"
#include "display/console.h"
#include "nodes/nodefile.h"
#include "nodes/nodesetup.h"
#include "tests/fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir;
  if (dir.empty()) {
    dir = fuzzscratch::ScratchDir("nodesetup");
    StartHeadlessConsole();
  }
  GameDir = dir;
  const std::string path = dir + "NODE0.DAT";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);

  ClearHeadlessKeys();
  AddHeadlessKeys("Q");
  SetCurrentNodeNumber(0);
  NodeSetupEditor();

  std::ifstream in(path, std::ios::binary);
  const std::string written((std::istreambuf_iterator<char>(in)), {});
  size_t pos = 0;
  for (int k = 0; k < NodeLineCount; ++k) {
    const size_t end = written.find("\r\n", pos);
    if (end == std::string::npos || end - pos > size_t(NodeLineLength)) abort();
    pos = end + 2;
  }
  if (pos != written.size()) abort();
  return 0;
}
