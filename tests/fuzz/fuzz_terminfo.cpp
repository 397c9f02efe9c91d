// Any bytes as a compiled terminfo entry: refused or parsed, never a read
// outside the data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/terminal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A copy of exactly `size` bytes, so the sanitizer sees any overread.
  std::vector<uint8_t> copy(data, data + size);
  TerminalCapabilities caps;
  ParseTerminfo(copy.data(), copy.size(), caps);
  return 0;
}
