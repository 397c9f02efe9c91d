#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dosfile.h"

// File helpers, the three-second error window and the error log.

// The three-second error window of CheckFileError: the clock reading
// (hundredths since midnight) when the window was opened. There is one
// window; windows are never nested.
struct ErrorWindowState {
  int32_t retryStart = 0;
};
extern ErrorWindowState ErrorWindow;

// What a name holds, asked in one place. The question opens the file for
// reading with deny none, so that only a missing file, or an open of
// another program that denies reading, keeps it from being Present.
enum class FileState : uint8_t {
  Missing,   // nothing at all has the name
  Present,   // a file that opens for reading now
  Held,      // a file that does not open for reading now (another program
             // denies it): it is there, and must never be taken for missing
  NotAFile,  // a directory, a device, a dangling link or the like
};
FileState FileStateOf(std::string_view name);
void DeleteIfExists(std::string_view name);
// What CopyFileBytes did.
enum class CopyResult : uint8_t {
  Copied = 0,
  SameFile = 1,          // source and destination are one file: nothing copied
  SourceUnreadable = 2,  // the source cannot be opened
  NotWritable = 3,       // the copy cannot be made or put in place; the old file is kept
  DiskFull = 4,          // the disk took fewer bytes; the old file is kept
};
// The source is opened with the open mode given.
CopyResult CopyFileBytes(std::string_view source, std::string_view destination, DosOpenMode sourceMode);
void AppendTextLine(std::string_view line, std::string_view name);
std::string TimeStampText();
std::string DosErrorText(int16_t n);
bool CheckFileError(int32_t window, int32_t code, std::string_view name);
