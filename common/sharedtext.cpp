#include "common/sharedtext.h"

#include <algorithm>

#include "common/sharemode.h"

namespace {

constexpr uint8_t CtrlZ = 0x1A;
constexpr int BlockSize = 128;  // what a write sends; the end mark's block
constexpr int ReadBlockSize = int(sizeof(SharedText::buffer));

void ResetBuffer(SharedText& t) {
  t.bufferPos = 0;
  t.bufferEnd = 0;
  t.atEnd = false;
}

// Refills the buffer when it is used up; false at the physical end.
bool FillBuffer(SharedText& t) {
  if (t.bufferPos < t.bufferEnd) return true;
  uint32_t got = 0;
  DosRead(t.file, t.buffer, ReadBlockSize, got);  // read errors end the text, unreported
  t.bufferPos = 0;
  t.bufferEnd = int(got);
  return got > 0;
}

// The next character of the text without taking it; false at its end.
bool PeekChar(SharedText& t, uint8_t& ch) {
  if (t.mode != SharedText::Mode::Input || t.atEnd) return false;
  if (!FillBuffer(t) || t.buffer[t.bufferPos] == CtrlZ) {
    t.atEnd = true;
    return false;
  }
  ch = t.buffer[t.bufferPos];
  return true;
}

void SendBuffer(SharedText& t) {
  if (t.bufferPos > 0) {
    uint32_t written = 0;
    DosWrite(t.file, t.buffer, uint32_t(t.bufferPos), written);  // unreported by design
  }
  t.bufferPos = 0;
}

// Finishes an open: the variable's new state.
DosResult FinishOpen(SharedText& t, DosResult rc, SharedText::Mode mode) {
  ResetBuffer(t);
  t.mode = rc == 0 ? mode : SharedText::Mode::Closed;
  return rc;
}

// Positions an appended file at its end mark: the first Ctrl-Z of the block
// of 128 bytes that holds the last byte, else the end. The file is cut at
// the mark, so text an editor left after it cannot reappear behind the new
// lines (readers never saw it: the text ends at its first Ctrl-Z).
DosResult SeekEndMark(DosFile& f) {
  int64_t size = 0;
  DosResult rc = DosFileSize(f, size);
  if (rc != 0 || size == 0) return rc;
  int64_t blockStart = (size - 1) / BlockSize * BlockSize;
  uint8_t block[BlockSize];
  uint32_t got = 0;
  if ((rc = DosSeek(f, blockStart)) != 0 || (rc = DosRead(f, block, BlockSize, got)) != 0) return rc;
  int64_t mark = size;
  for (uint32_t i = 0; i < got; ++i)
    if (block[i] == CtrlZ) {
      mark = blockStart + i;
      break;
    }
  if (mark < size && (rc = DosTruncate(f, mark)) != 0) return rc;
  return DosSeek(f, mark);
}

}  // namespace

void AssignShared(SharedText& t, std::string_view name) {
  t.name = std::string(name);  // the whole name: a cut one would open another file
  t.file = DosFile{};
  t.mode = SharedText::Mode::Closed;
  ResetBuffer(t);
}

DosResult SharedOpenRead(SharedText& t) {
  if (t.mode != SharedText::Mode::Closed) SharedClose(t);
  return FinishOpen(t, OpenShared(t.name, ReadDenyNone, t.file), SharedText::Mode::Input);
}

DosResult SharedCreate(SharedText& t) {
  if (t.mode != SharedText::Mode::Closed) SharedClose(t);
  return FinishOpen(t, DosCreate(t.name, t.file), SharedText::Mode::Output);
}

DosResult SharedOpenAppend(SharedText& t) {
  if (t.mode != SharedText::Mode::Closed) SharedClose(t);
  DosResult rc = OpenShared(t.name, ReadWriteCompat, t.file);
  if (rc == DosFileNotFound) {
    // Only a missing file is created: a file another node holds must not be
    // truncated, its lines would be lost.
    rc = DosCreate(t.name, t.file);
  } else if (rc == 0) {
    rc = SeekEndMark(t.file);
    if (rc != 0) DosClose(t.file);
  }
  return FinishOpen(t, rc, SharedText::Mode::Output);
}

void SharedClose(SharedText& t) {
  if (t.mode == SharedText::Mode::Output) SendBuffer(t);
  if (DosIsOpen(t.file)) DosClose(t.file);
  t.mode = SharedText::Mode::Closed;
  ResetBuffer(t);
}

bool SharedEof(SharedText& t) {
  uint8_t ch;
  return !PeekChar(t, ch);
}

bool SharedReadChar(SharedText& t, uint8_t& ch) {
  if (!PeekChar(t, ch)) return false;
  ++t.bufferPos;
  return true;
}

size_t SharedPeekSpan(SharedText& t, const uint8_t*& data) {
  uint8_t ch;
  if (!PeekChar(t, ch)) return 0;
  data = t.buffer + t.bufferPos;
  return size_t(t.bufferEnd - t.bufferPos);
}

void SharedSkip(SharedText& t, size_t count) { t.bufferPos += int(count); }

std::string SharedReadLine(SharedText& t, size_t kept) {
  std::string line;
  uint8_t ch;
  while (PeekChar(t, ch)) {
    // The run of plain characters in the buffer is taken at once: a line of
    // megabytes costs no more than its bytes.
    const uint8_t* from = t.buffer + t.bufferPos;
    const uint8_t* to = from;
    const uint8_t* end = t.buffer + t.bufferEnd;
    while (to < end && *to != '\n' && *to != '\r' && *to != CtrlZ) ++to;
    if (to > from) {
      if (line.size() < kept) line.append(reinterpret_cast<const char*>(from), std::min(size_t(to - from), kept - line.size()));
      t.bufferPos += int(to - from);
      continue;
    }
    ++t.bufferPos;
    if (ch == '\n') break;
    uint8_t next;  // ch is a CR
    if (PeekChar(t, next) && next == '\n') {
      ++t.bufferPos;
      break;
    }
    // A lone CR belongs to the line.
    if (line.size() < kept) line.push_back(char(ch));
  }
  return line;
}

void SharedWrite(SharedText& t, std::string_view text) {
  if (t.mode != SharedText::Mode::Output) return;
  for (char c : text) {
    if (t.bufferPos == BlockSize) SendBuffer(t);
    t.buffer[t.bufferPos++] = uint8_t(c);
  }
  if (t.bufferPos == BlockSize) SendBuffer(t);
}

void SharedWriteLine(SharedText& t, std::string_view text) {
  SharedWrite(t, text);
  SharedWrite(t, "\r\n");
}
