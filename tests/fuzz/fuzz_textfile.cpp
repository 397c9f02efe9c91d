// Fuzz target for the text file display: any bytes as a text or ANSI file
// are shown on the headless console without a crash or a hang, and leave the
// cursor and the window on the screen. The file is shown twice, so that a
// sequence left open by the first showing runs on into the second.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <stdlib.h>

#include "common/textfile.h"
#include "display/console.h"
#include "display/writer.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

void CheckScreenState() {
  const ConsoleState& c = Console;
  if (c.windowLeft != 1 || c.windowTop != 1 || c.windowRight != ScreenColumns ||
      c.windowBottom != ScreenRows) {
    abort();
  }
  if (c.cursorX < 1 || c.cursorX > ScreenColumns || c.cursorY < 1 || c.cursorY > ScreenRows) {
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = fuzzscratch::ScratchDir("textfile") + "SHOW.ANS";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);

  // A fresh console per input: the headless console counts key polls that
  // find no key, and the polls of one display per character would add up
  // over many inputs to its limit for a program stuck waiting for a key.
  StartHeadlessConsole();
  AnsiState = AnsiStateRecord{};
  ShowTextFile(path, false);
  CheckScreenState();
  ShowTextFile(path, false);
  CheckScreenState();
  return 0;
}
