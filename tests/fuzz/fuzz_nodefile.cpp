// Fuzz target for the node file reader: any bytes as NODE1.DAT are read as
// 16 lines of at most 50 characters, and what is read survives a save and a
// second read unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <stdlib.h>

#include "common/gamedir.h"
#include "nodes/nodefile.h"
#include "tests/fuzz/fuzz_scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzzscratch::ScratchDir("node");
  GameDir = dir;
  const std::string path = dir + "NODE1.DAT";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);

  NodeConfig first;
  ReadNodeFile(1, first);
  for (const std::string& line : FormatNodeLines(first)) {
    if (line.size() > size_t(NodeLineLength)) abort();
  }
  // The record gives back the lines it was made of.
  if (ParseNodeLines(FormatNodeLines(first)) != first) abort();
  WriteNodeFile(1, first);
  NodeConfig again;
  ReadNodeFile(1, again);
  if (again != first) abort();
  // The editor's form is reached in one step.
  NodeConfig normal = first;
  NormaliseNodeConfig(normal);
  NodeConfig twice = ParseNodeLines(FormatNodeLines(normal));
  NormaliseNodeConfig(twice);
  if (twice != normal) abort();
  return 0;
}
