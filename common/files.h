#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// File helpers, the three-second error window and the error log.

// The three-second error window of CheckFileError: the clock reading
// (hundredths since midnight) when the window was opened. There is one
// window; windows are never nested.
struct ErrorWindowState {
  int32_t retryStart = 0;
};
extern ErrorWindowState ErrorWindow;

bool FileExists(std::string_view name);
void DeleteIfExists(std::string_view name);
uint8_t CopyFileBytes(std::string_view source, std::string_view destination);
void AppendTextLine(std::string_view line, std::string_view name);
std::string TimeStampText();
std::string DosErrorText(int16_t n);
bool CheckFileError(int32_t window, int32_t code, std::string_view name);
