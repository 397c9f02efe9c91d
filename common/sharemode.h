#pragma once
#include <cstdint>
#include <string>

#include "platform/dosfile.h"

// Share modes: the share argument callers name and the open-mode byte in
// force for opening existing record files.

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
