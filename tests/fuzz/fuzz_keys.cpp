// Any terminal bytes, in any of the character sets, through the key
// decoder: every key is a byte, an extended key is always 0 followed by a
// scan code, nothing stays pending forever, and the end of a paste always
// ends it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "display/keycodes.h"
#include "display/keys.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  KeyDecoder d;
  std::string keys;
  int64_t now = 0;
  size_t i = 0;
  // The first byte picks the character set the bytes are read in.
  if (size > 0) d.charset = CharacterSet(data[i++] % 3);
  // Each chunk: a length byte (low 4 bits) and a pause (high 4 bits, in
  // 4 ms steps) before it arrives, then the bytes.
  while (i < size) {
    uint8_t head = data[i++];
    size_t n = head & 15;
    if (n > size - i) n = size - i;
    int pause = (head >> 4) * 4;
    if (pause) DecodeKeyTimeout(d, now + pause, keys);
    now += pause;
    DecodeKeyBytes(d, data + i, n, now, keys);
    i += n;
    Check(d.pendingCount >= 0 && d.pendingCount < int(sizeof d.pending));
    int wait = KeyDecoderWaitMs(d, now);
    Check(wait <= EscapeTimeoutMs);
  }
  DecodeKeyTimeout(d, now + EscapeTimeoutMs, keys);
  // Only a paste waits on (for its end, which always comes).
  Check(d.pendingCount == 0 || d.inPaste);
  // Its end, whatever was pending, gives the keys back.
  static const uint8_t PasteEnd[] = {0x1b, '[', '2', '0', '1', '~'};
  DecodeKeyBytes(d, PasteEnd, sizeof PasteEnd, now + EscapeTimeoutMs, keys);
  DecodeKeyTimeout(d, now + 2 * EscapeTimeoutMs, keys);
  Check(!d.inPaste && d.pendingCount == 0);
  // 0 is only ever the first byte of an extended key, and the marks of a
  // paste come in pairs, start then end, with only characters between.
  bool pasting = false;
  for (size_t k = 0; k < keys.size(); ++k) {
    if (keys[k] == 0) {
      Check(k + 1 < keys.size());
      const uint8_t scan = uint8_t(keys[k + 1]);
      if (scan == ScanPasteStart || scan == ScanPasteEnd) {
        Check(pasting == (scan == ScanPasteEnd));
        pasting = !pasting;
      } else {
        Check(!pasting);
      }
      ++k;
    }
  }
  Check(!pasting);
  return 0;
}
