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
