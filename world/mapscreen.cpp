#include "world/mapscreen.h"

#include <cstring>
#include <string>

#include "common/files.h"
#include "common/gamedir.h"
#include "common/share.h"
#include "text/text.h"
#include "display/writer.h"
#include "platform/dosfile.h"
#include "platform/exit.h"

MapScreen CurrentScreen;
int16_t MapRecordLimit = 1601;

namespace {

// DOS run-time error numbers for failures that carry no errno.
constexpr int DiskReadError = 100;
constexpr int DiskWriteError = 101;
constexpr int RangeCheckError = 201;

// Record numbers are 16-bit signed, so the file never grows past this one.
constexpr int64_t LastRecordNumber = 32767;

std::string MapPath() { return GameFile("MAP.DAT"); }

int64_t RecordOffset(int16_t n) { return int64_t(n - 1) * MapScreenSize; }

// Reads record n whole. A record that is not there in full (n below 1,
// beyond the end, cut short) is a read error, as DOS reports a short read;
// the seek is repeated so that a retry starts at the record again.
int ReadRecord(DosFile& f, int16_t n) {
  if (n < 1) return DiskReadError;
  int rc = DosSeek(f, RecordOffset(n));
  if (rc != 0) return rc;
  uint32_t got = 0;
  rc = DosRead(f, &CurrentScreen, MapScreenSize, got);
  if (rc != 0) return rc;
  return got == uint32_t(MapScreenSize) ? 0 : DiskReadError;
}

int WriteRecord(DosFile& f) {
  uint32_t written = 0;
  int rc = DosWrite(f, &CurrentScreen, MapScreenSize, written);
  if (rc != 0) return rc;
  return written == uint32_t(MapScreenSize) ? 0 : DiskWriteError;
}

// Open, seek and read, each retried under its own three-second window of
// CheckFileError, which ends the program when a step keeps failing.
void ReadLabelled(const std::string& path, std::string_view label, int16_t n) {
  DosFile f;
  CheckFileError(0, 0, "");
  while (!CheckFileError(300, OpenShared(path, ReadDenyWrite, f), label)) {
  }
  CheckFileError(0, 0, "");
  // Below record 1 DOS would seek to a wrapped position and fail in the read.
  while (!CheckFileError(300, n < 1 ? 0 : DosSeek(f, RecordOffset(n)), label)) {
  }
  CheckFileError(0, 0, "");
  while (!CheckFileError(300, ReadRecord(f, n), label)) {
  }
  DosClose(f);
}

[[noreturn]] void AppendWriteFailed(DosFile& f) {
  WriteLineCodes("An error occurred writing the map file!");
  WriteLineCodes("Halting!!!");
  DosClose(f);
  Halt(1);
}

// V2CFG's first screen: MAP.DAT is created holding CurrentScreen alone.
// Returns false, creating nothing, when the name turns out to be held by
// another process (it exists after all); the caller then appends as usual.
bool CreateMapFile(const std::string& path) {
  SetShareMode(WriteDenyAll);
  DosFile probe;
  int rc = DosOpen(path, DosReadDenyNone, probe);
  if (rc == 0) {
    DosClose(probe);
    return false;
  }
  if (rc == 5) return false;
  DosFile f;
  rc = DosCreate(path, f);
  if (rc == 5) return false;
  if (rc != 0) RuntimeError(rc);
  rc = WriteRecord(f);
  if (rc != 0) RuntimeError(rc);
  rc = DosClose(f);
  if (rc != 0) RuntimeError(rc);
  return true;
}

}  // namespace

void ReadMapScreenFrom(std::string_view file, int16_t n) { ReadLabelled(std::string(file), file, n); }

void ReadMapScreen(int16_t n) { ReadLabelled(MapPath(), "MAP.DAT", n); }

void WriteMapScreen(int16_t n) {
  // Record 0 or below has no place in the file; writing it would land at
  // a wrapped position far beyond the screens.
  if (n < 1) RuntimeError(RangeCheckError);
  const std::string path = MapPath();
  DosFile f;
  int rc = AccessRetry([&] { return OpenShared(path, WriteDenyAll, f); });
  if (rc != 0) RuntimeError(rc);
  rc = DosSeek(f, RecordOffset(n));
  if (rc != 0) RuntimeError(rc);
  rc = AccessRetry([&] { return WriteRecord(f); });
  if (rc != 0) RuntimeError(rc);
  rc = DosClose(f);
  if (rc != 0) RuntimeError(rc);
}

int16_t AppendMapScreen(MissingFile missing) {
  const std::string path = MapPath();
  const bool configProgram = missing == MissingFile::Create;
  if (configProgram && !FileExists(path) && CreateMapFile(path)) {
    MapRecordLimit = 1;
    return 1;
  }

  DosFile f;
  int rc = AccessRetry([&] { return OpenShared(path, WriteDenyAll, f); });
  if (rc != 0 && rc != 5) {
    WriteLineCodes("MAP.DAT not found!");
    WriteLineCodes("Halting!");
    Halt(1);
  }
  if (rc != 0) RuntimeError(rc);

  int64_t size = 0;
  rc = DosFileSize(f, size);
  if (rc != 0) RuntimeError(rc);
  const int64_t s = size / MapScreenSize;  // whole records; a cut tail is overwritten
  if (s >= LastRecordNumber) AppendWriteFailed(f);
  rc = DosSeek(f, s * MapScreenSize);
  if (rc != 0) RuntimeError(rc);
  rc = AccessRetry([&] { return WriteRecord(f); });
  if (rc != 0) {
    // Leave no cut record behind (a full disk); the screens before it stay.
    DosTruncate(f, size);
    AppendWriteFailed(f);
  }
  rc = DosClose(f);
  if (rc != 0) RuntimeError(rc);
  const int16_t record = int16_t(s + 1);
  if (configProgram) MapRecordLimit = record;
  return record;
}

void FillBlankScreen(MapScreen& s, int16_t block) {
  std::memset(&s, 0, sizeof s);
  s.name.set("Screen " + FormatCommas(block));
  for (auto& column : s.cells) {
    for (MapCell& c : column) {
      c.foreground = 3;
      c.background = 0;
      c.character = 176;
    }
  }
}

int16_t CreateMapScreen(int16_t block) {
  FillBlankScreen(CurrentScreen, block);
  return AppendMapScreen(MissingFile::Create);
}

int16_t MapRecordCount(std::string_view file) {
  DosFile f;
  if (DosOpen(std::string(file), DosReadDenyNone, f) != 0) return -1;
  int64_t size = 0;
  const int rc = DosFileSize(f, size);
  DosClose(f);
  if (rc != 0) return -1;
  const int64_t n = size / MapScreenSize;
  return int16_t(n > LastRecordNumber ? LastRecordNumber : n);
}
