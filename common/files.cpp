#include "common/files.h"

#include <cstdio>

#include "common/sharedtext.h"
#include "common/sharemode.h"
#include "text/text.h"
#include "display/console.h"
#include "display/writer.h"
#include "platform/clock.h"
#include "platform/exit.h"

ErrorWindowState ErrorWindow;

namespace {

constexpr int32_t HundredthsPerDay = 8640000;
constexpr uint32_t CopyChunk = 2048;

struct ErrorTextEntry {
  int16_t number;
  const char* text;
};

constexpr ErrorTextEntry ErrorTexts[] = {
    {1, "Invalid function number"},
    {2, "File not found"},
    {3, "Path not found"},
    {4, "Too many open files"},
    {5, "File access denied"},
    {6, "Invalid file handle"},
    {12, "Invalid file access code"},
    {15, "Invalid drive number"},
    {16, "Cannot remove current directory"},
    {17, "Cannot rename across drives"},
    {18, "No more files"},
    {100, "Disk read error"},
    {101, "Disk write error"},
    {102, "File not assigned"},
    {103, "File not open"},
    {104, "File not open for input"},
    {105, "File not open for output"},
    {106, "Invalid numeric format"},
    {150, "Disk is write-protected"},
    {151, "Bad drive request struct length"},
    {152, "Drive not ready"},
    {154, "CRC error in data"},
    {156, "Disk seek error"},
    {157, "Unknown media type"},
    {158, "Sector Not Found"},
    {159, "Printer out of paper"},
    {160, "Device write fault"},
    {161, "Device read fault"},
    {162, "Hardware failure"},
    {163, "Strange Ass Error?! (unknown)"},
    {200, "Division by zero"},
    {201, "Range check error"},
    {202, "Stack overflow error"},
    {203, "Heap overflow error"},
    {204, "Invalid pointer operation"},
    {205, "Floating point overflow"},
    {206, "Floating point underflow"},
    {207, "Invalid floating point operation"},
    {208, "Overlay manager not installed"},
    {209, "Overlay file read error"},
    {210, "Object not initialized"},
    {211, "Call to abstract method"},
    {212, "Stream registration error"},
    {213, "Collection index out of range"},
    {214, "Collection overflow error"},
    {215, "Arithmetic overflow error"},
    {216, "General Protection fault"},
    {255, "Control Break Exit"},
};

// Pause between two attempts inside the error window, so that a caller
// retrying a held file does not spin a core for three seconds.
constexpr int RetryPauseMs = 5;

}  // namespace

FileState FileStateOf(std::string_view name) {
  const std::string path(name);
  DosFile f;
  if (DosOpenBrief(path, DosReadDenyNone, f) == 0) {  // closed at once
    DosClose(f);
    return FileState::Present;
  }
  if (!DosNameTaken(path)) return FileState::Missing;
  return DosNameExists(path) ? FileState::Held : FileState::NotAFile;
}

void DeleteIfExists(std::string_view name) {
  if (FileStateOf(name) == FileState::Present) DosDelete(std::string(name));  // a failed delete leaves nothing behind
}

CopyResult CopyFileBytes(std::string_view source, std::string_view destination, DosOpenMode sourceMode) {
  std::string from(source), to(destination);
  if (from == to || DosSameFile(from, to)) return CopyResult::SameFile;
  DosFile in;
  if (DosOpen(from, sourceMode, in) != 0) return CopyResult::SourceUnreadable;
  // The copy goes into a file beside the destination and replaces it only
  // when complete: a failed copy leaves an existing destination as it was.
  DosFile out;
  if (DosCreateTemp(to, out) != 0) {
    DosClose(in);
    return CopyResult::NotWritable;
  }
  std::string tempName = out.path;
  CopyResult result = CopyResult::Copied;
  DosResult fatal;
  uint8_t chunk[CopyChunk];
  for (;;) {
    uint32_t got = 0, written = 0;
    if ((fatal = DosRead(in, chunk, CopyChunk, got)) != 0) break;
    if (got == 0) break;
    DosResult rc = DosWrite(out, chunk, got, written);
    if (written < got) {
      result = CopyResult::DiskFull;  // the disk took fewer bytes than were read
      break;
    }
    if ((fatal = rc) != 0) break;
  }
  DosClose(in);
  // A flush or close that fails means the bytes never reached the disk.
  if (result == CopyResult::Copied && fatal == 0 && (DosFlush(out) != 0 || DosClose(out) != 0))
    result = CopyResult::DiskFull;
  if (DosIsOpen(out)) DosClose(out);
  if (result == CopyResult::Copied && fatal == 0) {
    if (DosRenameOver(tempName, to) != 0) result = CopyResult::NotWritable;
  }
  if (result != CopyResult::Copied || fatal != 0) DosDelete(tempName);
  if (fatal != 0) RuntimeError(fatal);
  return result;
}

void AppendTextLine(std::string_view line, std::string_view name) {
  SharedText t;
  AssignShared(t, name);
  const DosResult rc = FileStateOf(name) == FileState::Present ? SharedOpenAppend(t) : SharedCreate(t);
  if (rc != 0) return;  // the line is lost, silently
  SharedWriteLine(t, line);
  SharedClose(t);
}

std::string TimeStampText() {
  ClockTime c = ReadClockTime();
  int hour = c.hour;
  const char* half = "AM";
  if (hour >= 12) half = "PM";  // 12:05 after noon is PM, 0:30 after midnight AM
  if (hour > 12) hour -= 12;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d:%02d %s on %02d/%02d ", hour, c.minute, half, c.month, c.day);
  return buf;
}

std::string DosErrorText(int16_t n) {
  for (const ErrorTextEntry& e : ErrorTexts)
    if (e.number == n) return e.text;
  return "Unknown Error";
}

bool CheckFileError(int32_t window, int32_t code, std::string_view name) {
  if (window == 0) {
    ErrorWindow.retryStart = ClockHundredths();
    return false;
  }
  if (code == 0) return true;
  // Hundredths since the window opened, across midnight too.
  int32_t elapsed = (ClockHundredths() - ErrorWindow.retryStart + HundredthsPerDay) % HundredthsPerDay;
  if (elapsed <= window) {
    SleepMilliseconds(RetryPauseMs);
    return false;
  }
  std::string message = "  `bERROR`8 `%" + FormatInt(code) + " `9with file `!" + std::string(name) +
                        " `9" + DosErrorText(int16_t(code));
  ConsoleStartCleanLine();
  ConsoleLineEnd();
  ConsoleWriteText(StripCodes(message));
  ConsoleLineEnd();
  AppendTextLine(StripCodes(TimeStampText()) + " " + StripCodes(message), "ERROR.LOG");
  // A fatal file error is a failure: the exit code says so.
  Halt(1);
}
