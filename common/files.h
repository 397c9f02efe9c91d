#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// File helpers, the three-second error window and the error log.

extern int32_t ErrorRetryStart;

bool FileExists(std::string_view name);
void DeleteIfExists(std::string_view name);
uint8_t CopyFileBytes(std::string_view source, std::string_view destination);
void AppendTextLine(std::string_view line, std::string_view name);
std::string TimeStampText();
std::string DosErrorText(int16_t n);
bool CheckFileError(int32_t window, int32_t code, std::string_view name);
