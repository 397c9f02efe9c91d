#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// In-place input fields. InsertMode is shared by every field of the program.
extern bool InsertMode;

std::string InputField(int column, int row, int maxLength, int background, int foreground,
                       std::string_view initial);
int32_t InputNumber(int column, int row, int maxLength, int background, int foreground,
                    int32_t initial);
// InputNumber's field, giving the text typed (trimmed; "0" when empty)
// instead of the number it reads as.
std::string InputNumberText(int column, int row, int maxLength, int background, int foreground,
                            int32_t initial);
