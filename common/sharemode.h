#pragma once
#include <cstdint>
#include <string>

#include "platform/dosfile.h"

// Share modes: the share argument callers name for an open, and the
// open-mode byte it stands for.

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

// The open-mode byte of a share argument; false for an argument outside
// 0..4, which stands for none.
bool ShareModeByte(ShareArgument argument, DosOpenMode& mode);
// Opens an existing file with the open-mode byte of the argument. 0 or the
// DOS error; an argument outside 0..4 is an invalid access code (12).
DosResult OpenShared(const std::string& name, ShareArgument share, DosFile& f);
