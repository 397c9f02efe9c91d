#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dosfile.h"

// The shared text-file driver: text files read and written while the
// game's nodes may have them open.

// A text file bound by AssignShared. Lines are written with CR LF; on
// reading a line ends at CR LF or at a lone LF, and the text ends at its
// physical end or its first Ctrl-Z.
struct SharedText {
  enum class Mode : uint8_t { Closed, Input, Output };
  std::string name;
  DosFile file;
  Mode mode = Mode::Closed;
  // Reading fills it in large blocks; writing sends it every 128 bytes, the
  // record size of a DOS text file.
  uint8_t buffer[32768];
  int bufferPos = 0;
  int bufferEnd = 0;
  bool atEnd = false;  // Ctrl-Z or physical end met
};

// The characters of a line that SharedReadLine keeps by default.
constexpr size_t TextLineKept = 255;

void AssignShared(SharedText& t, std::string_view name);
DosResult SharedOpenRead(SharedText& t);    // ReadDenyNone; 0 or DOS error
DosResult SharedCreate(SharedText& t);      // create/truncate; 0 or DOS error
DosResult SharedOpenAppend(SharedText& t);  // ReadWriteCompat, at the end mark; creates only a missing file
void SharedClose(SharedText& t);
bool SharedEof(SharedText& t);
// Reads one line: its first `kept` characters (the rest of a longer line
// is skipped).
std::string SharedReadLine(SharedText& t, size_t kept = TextLineKept);
// Reads one character; false at the end of the text.
bool SharedReadChar(SharedText& t, uint8_t& ch);
// The characters that follow, as many as the buffer holds, without taking
// them: 0 at the end of the text. A Ctrl-Z among them ends the text there:
// the caller takes no character from it on. Skip takes count of them.
size_t SharedPeekSpan(SharedText& t, const uint8_t*& data);
void SharedSkip(SharedText& t, size_t count);
void SharedWrite(SharedText& t, std::string_view text);
void SharedWriteLine(SharedText& t, std::string_view text);
