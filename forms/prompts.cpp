/*
 * Asks for a key, a number or a text within the running output rather than at a fixed screen
 * position. AskKeyLine reads one key and ends the line, AskNumber and AskText return what was
 * typed, and AskNumberInto stores it in a record's field.
 */
#include "forms/prompts.h"

#include <algorithm>
#include <cstdint>

#include "display/console.h"
#include "display/input.h"
#include "display/keycodes.h"
#include "display/writer.h"
#include "text/text.h"

uint8_t AskKeyLine(std::string_view after, uint8_t enterAs) {
  KeyPair k = ReadKeyPair();
  if (IsHangUp(k)) return KeyHangUp;
  // An extended key still ends the line, but its scan code is dropped and the caller sees 0.
  if (k.ch == 0) {
    WriteLineCodes(after);
    return 0;
  }
  uint8_t key = UpperChar(k.ch);
  // A control key (Enter, Escape, Backspace) is not echoed: it would move
  // the cursor instead of showing.
  std::string echo = key < 32 ? std::string() : std::string(1, char(key));
  WriteLineCodes(echo + std::string(after));
  // With enterAs 'N', Enter returns 'N' though nothing was echoed for it.
  return key == KeyEnter && enterAs != 0 ? enterAs : key;
}

int32_t AskNumber(int maxLength, int32_t initial, int background, int foreground) {
  return InputNumber(0, 0, maxLength, background, foreground, initial);
}

std::string AskText(int maxLength, std::string_view initial, int background, int foreground,
                    int storedLength) {
  return InputField(0, 0, maxLength, background, foreground, initial, storedLength);
}

namespace prompt_core {

void AskNumberInto(void* record, FieldRef field, int maxLength, int background, int foreground) {
  const int32_t old = field_bytes::ClampedNumber(record, field);
  const std::string offered = FormatInt(old);
  // Depends on the cursor's column, so it is worked out before the input can move the cursor.
  const int width = OfferedWidth(maxLength, Console.cursorX, offered);
  const std::string typed = InputNumberText(0, 0, width, background, foreground, old);
  field_bytes::StoreOfferedNumber(record, field, offered, typed, width, NumberReading::InputNumber);
}

}  // namespace prompt_core
