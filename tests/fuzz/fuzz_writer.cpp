// Any bytes through the writer: only cells and state change, the cursor and
// the window stay on the screen, and the escape output of the result holds
// no raw control byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "display/console.h"
#include "display/screen_output.h"
#include "display/writer.h"
#include "text/text.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckConsole() {
  const ConsoleState& c = Console;
  Check(c.windowLeft >= 1 && c.windowLeft <= c.windowRight && c.windowRight <= ScreenColumns);
  Check(c.windowTop >= 1 && c.windowTop <= c.windowBottom && c.windowBottom <= ScreenRows);
  Check(c.cursorX >= c.windowLeft && c.cursorX <= c.windowRight);
  Check(c.cursorY >= c.windowTop && c.cursorY <= c.windowBottom);
  Check(AnsiState.collected.size() <= 255);
}

void CheckOutput(const std::string& out) {
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t ch = uint8_t(out[i]);
    if (ch == 0x1b) {
      Check(i + 1 < out.size() && out[i + 1] == '[');
      size_t j = i + 2;
      while (j < out.size() && uint8_t(out[j]) >= 0x20 && uint8_t(out[j]) <= 0x3F) ++j;
      Check(j < out.size());
      i = j;
      continue;
    }
    Check(ch >= 0x20 && ch != 0x7f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StartHeadlessConsole();
  AnsiState = AnsiStateRecord{};
  if (size == 0) return 0;
  // First byte: a window to write in (0 = the whole screen) and the mode.
  uint8_t control = data[0];
  ++data;
  --size;
  if (control & 0x70) {
    int left = 1 + (control & 0x0F) * 4, top = 1 + ((control >> 4) & 7) * 3;
    ConsoleSetWindow(left, top, left + (control & 7), top + 2);
  }
  if (control & 0x80) {
    for (size_t i = 0; i < size; ++i) {
      WriteCharAnsi(data[i]);
      CheckConsole();
    }
  } else {
    // Texts split at NUL, each through WriteCodes (which cuts at 255).
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
      if (i == size || data[i] == 0) {
        WriteCodes(std::string(reinterpret_cast<const char*>(data + start), i - start));
        CheckConsole();
        start = i + 1;
      }
    }
    StripCodes(std::string(reinterpret_cast<const char*>(data), size));
  }
  OutputCapabilities caps;
  SentFrame sent;
  std::string out;
  RenderFrame(Console, caps, 80, 25, sent, out);
  CheckOutput(out);
  out.clear();
  RenderFrame(Console, caps, 40 + (control & 31), 10 + (control & 15), sent, out);
  CheckOutput(out);
  return 0;
}
