#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/dosfile.h"

// Share modes, the shared text-file driver, the seconds clock and the access
// retry against other nodes.

// The share argument (0..4) that callers name; the open-mode byte it
// stands for is a DosOpenMode, a distinct type: the one cannot be passed
// for the other.
enum ShareArgument : uint8_t {
  ReadDenyWrite = 0,
  WriteDenyAll = 1,
  ReadWriteCompat = 2,
  ReadDenyNone = 3,
  WriteDenyNone = 4,
};

// The program's file sharing: the DOS open-mode byte in force, used to open
// existing record files (set by SetShareMode, kept until the next call), and
// the last DOS error of a failed open or create of the shared text driver.
struct FileSharingState {
  DosOpenMode shareMode = DosReadWriteCompat;
  uint16_t lastDosError = 0;
};
extern FileSharingState FileSharing;
void SetShareMode(ShareArgument argument);  // other arguments change nothing
// Sets the share mode from the argument and opens an existing file with
// it; the mode stays in force afterwards. 0 or the DOS error.
int OpenShared(const std::string& name, ShareArgument share, DosFile& f);

// A text file bound by AssignShared. Lines are written with CR LF; on
// reading a line ends at CR LF or at a lone LF, and the text ends at its
// physical end or its first Ctrl-Z.
struct SharedText {
  enum class Mode : uint8_t { Closed, Input, Output };
  std::string name;
  DosFile file;
  Mode mode = Mode::Closed;
  uint8_t buffer[128];
  int bufferPos = 0;
  int bufferEnd = 0;
  bool atEnd = false;  // Ctrl-Z or physical end met
};

void AssignShared(SharedText& t, std::string_view name);
int SharedOpenRead(SharedText& t);    // ReadDenyNone; 0 or DOS error
int SharedCreate(SharedText& t);      // create/truncate; 0 or DOS error
int SharedOpenAppend(SharedText& t);  // at the end mark; creates only a missing file
void SharedClose(SharedText& t);
bool SharedEof(SharedText& t);
// Reads one line (the first 255 characters; the rest of a longer line is skipped).
std::string SharedReadLine(SharedText& t);
// Reads one character; false at the end of the text.
bool SharedReadChar(SharedText& t, uint8_t& ch);
void SharedWrite(SharedText& t, std::string_view text);
void SharedWriteLine(SharedText& t, std::string_view text);

double ClockSeconds();
bool SecondsElapsed(double start, int16_t n);

// The access retry: runs attempt until it returns something other than 5,
// waiting 500 ms between attempts, for at most 10 seconds. Returns the last
// result (0, another error, or 5 when the time ran out).
int AccessRetry(const std::function<int()>& attempt);
