#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "display/input.h"
#include "forms/fields.h"

// Prompts at the cursor, after a question the editor has written.

// Reads one key, upper-cases it (a to z), and writes it followed by `after`
// as a line (WriteLineCodes); a control character is not echoed. Enter
// gives `enterAs` when that is not 0 (a question whose default is Y). An
// extended key gives 0 and writes `after` alone; a hang-up gives KeyHangUp
// and writes nothing.
uint8_t AskKeyLine(std::string_view after = "", uint8_t enterAs = 0);

// InputNumber at the cursor, maxLength digits, from `initial`.
int32_t AskNumber(int maxLength, int32_t initial, int background = 1, int foreground = 15);
// InputField at the cursor; storedLength as there (a path: MaxPathLength).
std::string AskText(int maxLength, std::string_view initial, int background = 1,
                    int foreground = 15, int storedLength = 0);
// InputNumber's field at the cursor from the field's value, stored by the
// one rule of StoreOfferedNumber (left as offered it stays; a value that
// does not fit, or a number beyond 32 bits, is refused and the old one
// stays). A stored value wider than maxLength is offered whole.
template <typename Record>
void AskNumberInto(Record& record, Field<Record> field, int maxLength, int background = 1, int foreground = 15);

namespace prompt_core {
void AskNumberInto(void* record, FieldRef field, int maxLength, int background, int foreground);
}

template <typename Record>
void AskNumberInto(Record& record, Field<Record> field, int maxLength, int background, int foreground) {
  prompt_core::AskNumberInto(&record, field, maxLength, background, foreground);
}
