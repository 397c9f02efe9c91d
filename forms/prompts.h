#pragma once
#include <cstdint>
#include <string>
#include <string_view>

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
// InputField at the cursor.
std::string AskText(int maxLength, std::string_view initial, int background = 1,
                    int foreground = 15);
// InputNumber at (column, row) (0, 0: the cursor) from the field's value;
// a number changed there goes through StoreNumber (a value that does not fit
// is refused, the old one stays). A value beyond InputNumber's 32 bits is
// offered as its nearest 32-bit number, and stays as it is unless another
// number is typed. Returns what was typed.
int32_t InputNumberInto(int column, int row, int maxLength, int background, int foreground,
                        void* record, FieldRef field);
// InputField at (column, row) from the Text field; stored cut to the
// field's maximum length.
void InputTextInto(int column, int row, int width, int background, int foreground, void* record,
                   FieldRef field);
// InputField at (column, row) from the number field written as `format`;
// a text changed there goes through StoreNumberText (ParseNumber, then the
// refusal rule). A text left as offered keeps the value, also one that
// ParseNumber cannot read back (beyond 32 bits).
void InputNumberTextInto(int column, int row, int width, int background, int foreground,
                         void* record, FieldRef field, NumberFormat format);
// InputNumberInto at the cursor.
int32_t AskNumberInto(void* record, FieldRef field, int maxLength, int background = 1,
                      int foreground = 15);
