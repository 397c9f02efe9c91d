#include "world/mapscreen.h"

#include <cstring>
#include <string>

#include "common/files.h"
#include "common/recordfile.h"
#include "common/gamedir.h"
#include "common/retry.h"
#include "common/sharemode.h"
#include "text/text.h"
#include "display/console.h"
#include "display/writer.h"
#include "platform/dosfile.h"
#include "platform/exit.h"

int16_t MapRecordLimit = 1601;

namespace {

// Record numbers are 16-bit signed, so the file never grows past this one.
constexpr int64_t LastRecordNumber = 32767;

std::string MapPath() { return GameFile("MAP.DAT"); }

int64_t RecordOffset(int16_t n) { return int64_t(n - 1) * MapScreenSize; }

// Open, seek and read, each retried under its own three-second window of
// CheckFileError, which ends the program when a step keeps failing.
void ReadLabelled(const std::string& path, std::string_view label, int16_t n, MapScreen& out) {
  DosFile f;
  CheckFileError(0, 0, "");
  while (!CheckFileError(300, OpenShared(path, ReadDenyWrite, f).code, label)) {
  }
  CheckFileError(0, 0, "");
  // Below record 1 DOS would seek to a wrapped position and fail in the read.
  while (!CheckFileError(300, n < 1 ? 0 : DosSeek(f, RecordOffset(n)).code, label)) {
  }
  CheckFileError(0, 0, "");
  while (!CheckFileError(300, ReadRecordAt(f, n, &out, MapScreenSize).code, label)) {
  }
  DosClose(f);
}

// V2CFG's first screen: MAP.DAT is created holding `screen` alone.
// `created` stays false, and nothing is created, when the name turns out to
// be held by another process or made meanwhile (it exists after all); the
// caller then appends as usual. 0 or the DOS error of the create.
DosResult CreateMapFile(const std::string& path, const MapScreen& screen, bool& created) {
  created = false;
  DosFile probe;
  DosResult rc = DosOpen(path, DosReadDenyNone, probe);
  if (rc == 0) DosClose(probe);
  if (rc == 0 || rc == DosAccessDenied) return 0;
  // The file appears only whole, holding its first screen; one that
  // another program made meanwhile is appended to instead.
  rc = CreateWholeFile(path, &screen, MapScreenSize);
  if (rc == DosAccessDenied && rc.why.kind == DosRefusalKind::Exists) return 0;
  created = rc == 0;
  return rc;
}

// The steps of an append, so that its wrapper can say what failed.
enum class AppendStep : uint8_t { Open, Count, Write, Close };

// Appends screen to an existing map file: 0 and the record number, or
// the DOS error and the step that failed. The file is closed either way.
DosResult AppendToMapFile(const std::string& path, const MapScreen& screen, int16_t& record, AppendStep& step) {
  step = AppendStep::Open;
  DosFile f;
  DosResult rc = SaveRetry([&] { return OpenShared(path, WriteDenyAll, f); });
  if (rc != 0) return rc;
  step = AppendStep::Count;
  int64_t s = 0;
  rc = CountRecords(f, MapScreenSize, s);  // whole records; a cut tail is overwritten
  int64_t appended = 0;
  if (rc == 0) {
    step = AppendStep::Write;
    // Record numbers are 16-bit: no record past the last number.
    rc = s >= LastRecordNumber ? DiskWriteError
                               : SaveRetry([&] { return AppendRecord(f, &screen, MapScreenSize, appended); });
  }
  const DosResult closed = DosClose(f);
  if (rc != 0) return rc;
  step = AppendStep::Close;
  record = int16_t(appended);
  return closed;
}

// The work of WriteMapScreen: 0 or the DOS error; the file is closed either way.
DosResult WriteToMapFile(const std::string& path, int16_t n, const MapScreen& screen) {
  DosFile f;
  DosResult rc = SaveRetry([&] { return OpenShared(path, WriteDenyAll, f); });
  if (rc != 0) return rc;
  rc = SaveRetry([&] { return WriteRecordAt(f, n, &screen, MapScreenSize); });
  const DosResult closed = DosClose(f);
  return rc != 0 ? rc : closed;
}

}  // namespace

void ReadMapScreenFrom(std::string_view file, int16_t n, MapScreen& out) {
  ReadLabelled(std::string(file), file, n, out);
}

void ReadMapScreen(int16_t n, MapScreen& out) { ReadLabelled(MapPath(), "MAP.DAT", n, out); }

void WriteMapScreen(int16_t n, const MapScreen& screen) {
  // Record 0 or below has no place in the file; writing it would land at
  // a wrapped position far beyond the screens.
  if (n < 1) RuntimeError(RangeCheckError);
  const DosResult rc = WriteToMapFile(MapPath(), n, screen);
  if (rc != 0) RuntimeError(rc);
}

int16_t AppendMapScreen(const MapScreen& screen, MissingFile missing) {
  const std::string path = MapPath();
  const bool configProgram = missing == MissingFile::Create;
  if (configProgram && FileStateOf(path) != FileState::Present) {
    bool created = false;
    const DosResult rc = CreateMapFile(path, screen, created);
    if (rc != 0) RuntimeError(rc);
    if (created) {
      MapRecordLimit = 1;
      return 1;
    }
  }
  int16_t record = 0;
  AppendStep step = AppendStep::Open;
  const DosResult rc = AppendToMapFile(path, screen, record, step);
  if (rc != 0 && step == AppendStep::Open && rc != DosAccessDenied) {
    HaltWithLines({"MAP.DAT not found!", "Halting!"});
  }
  if (rc != 0 && step == AppendStep::Write) {
    HaltWithLines({"An error occurred writing the map file!", "Halting!!!"});
  }
  if (rc != 0) RuntimeError(rc);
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
  MapScreen blank;
  FillBlankScreen(blank, block);
  return AppendMapScreen(blank, MissingFile::Create);
}

int16_t MapRecordCount(std::string_view file) {
  DosFile f;
  if (DosOpen(std::string(file), DosReadDenyNone, f) != 0) return -1;
  int64_t n = 0;
  const DosResult rc = CountRecords(f, MapScreenSize, n);
  DosClose(f);
  if (rc != 0) return -1;
  return int16_t(n > LastRecordNumber ? LastRecordNumber : n);
}
