// nodewrite FILE OFFSET HEXBYTES
//
// Writes bytes into an existing file the way a node of the game does: opened
// write, deny all (11h) under the access retry (500 ms steps, 10 seconds),
// written at OFFSET, closed. Prints OK, or ERR<n> with exit code 1. Tests
// run it as a node that writes beside our programs.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/retry.h"
#include "platform/dosfile.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: nodewrite FILE OFFSET HEXBYTES\n");
    return 2;
  }
  const std::string name = argv[1];
  char* end = nullptr;
  const long long offset = std::strtoll(argv[2], &end, 10);
  const std::string hex = argv[3];
  if (!end || *end || offset < 0 || hex.empty() || hex.size() % 2 != 0) {
    std::fprintf(stderr, "usage: nodewrite FILE OFFSET HEXBYTES\n");
    return 2;
  }
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  DosFile f;
  DosResult rc = AccessRetry([&] { return DosOpen(name, DosWriteDenyAll, f); });
  uint32_t written = 0;
  if (rc == 0) rc = DosSeek(f, offset);
  if (rc == 0) rc = DosWrite(f, bytes.data(), uint32_t(bytes.size()), written);
  if (rc == 0 && written != bytes.size()) rc = 101;
  if (f.fd >= 0) DosClose(f);
  if (rc != 0) {
    std::printf("ERR%d\n", rc.code);
    return 1;
  }
  std::printf("OK\n");
  return 0;
}
