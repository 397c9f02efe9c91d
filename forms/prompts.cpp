#include "forms/prompts.h"

#include <algorithm>

#include "display/console.h"
#include "display/input.h"
#include "display/keycodes.h"
#include "display/writer.h"
#include "text/text.h"

uint8_t AskKeyLine(std::string_view after, uint8_t enterAs) {
  KeyPair k = ReadKeyPair();
  if (IsHangUp(k)) return KeyHangUp;
  if (k.ch == 0) {
    WriteLineCodes(after);
    return 0;
  }
  uint8_t key = UpperChar(k.ch);
  // A control key (Enter, Escape, Backspace) is not echoed: it would move
  // the cursor instead of showing.
  std::string echo = key < 32 ? std::string() : std::string(1, char(key));
  WriteLineCodes(echo + std::string(after));
  return key == KeyEnter && enterAs != 0 ? enterAs : key;
}

int32_t AskNumber(int maxLength, int32_t initial, int background, int foreground) {
  return InputNumber(0, 0, maxLength, background, foreground, initial);
}

std::string AskText(int maxLength, std::string_view initial, int background, int foreground) {
  return InputField(0, 0, maxLength, background, foreground, initial);
}

int32_t InputNumberInto(int column, int row, int maxLength, int background, int foreground,
                        void* record, FieldRef field) {
  const int32_t offered = int32_t(std::clamp<int64_t>(LoadNumber(record, field), INT32_MIN, INT32_MAX));
  const int32_t typed = InputNumber(column, row, maxLength, background, foreground, offered);
  if (typed != offered) StoreNumber(record, field, typed);
  return typed;
}

void InputTextInto(int column, int row, int width, int background, int foreground, void* record,
                   FieldRef field) {
  StoreText(record, field, InputField(column, row, width, background, foreground, LoadText(record, field)));
}

void InputNumberTextInto(int column, int row, int width, int background, int foreground,
                         void* record, FieldRef field, NumberFormat format) {
  const std::string offered = FormatNumber(LoadNumber(record, field), format);
  const std::string typed = InputField(column, row, width, background, foreground, offered);
  if (typed != offered) StoreNumberText(record, field, typed);
}

int32_t AskNumberInto(void* record, FieldRef field, int maxLength, int background,
                      int foreground) {
  return InputNumberInto(0, 0, maxLength, background, foreground, record, field);
}
