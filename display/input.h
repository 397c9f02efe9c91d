#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// In-place input fields. InsertMode is shared by every field of the program.
extern bool InsertMode;

// The longest text a field holds: what a typed path may grow to in its box.
constexpr int MaxPathLength = 255;

// The box shows maxLength + 1 cells. With a storedLength beyond maxLength
// the text may grow to that length: a longer one scrolls within the box,
// the cursor's part always in view, and is kept whole.
std::string InputField(int column, int row, int maxLength, int background, int foreground,
                       std::string_view initial, int storedLength = 0);
int32_t InputNumber(int column, int row, int maxLength, int background, int foreground,
                    int32_t initial);
// InputNumber's field, giving the text typed (trimmed; "0" when empty)
// instead of the number it reads as.
std::string InputNumberText(int column, int row, int maxLength, int background, int foreground,
                            int32_t initial);
