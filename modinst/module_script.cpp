#include "modinst/module_script.h"

#include <algorithm>
#include <cstring>

#include "common/files.h"
#include "common/gamedir.h"
#include "common/recordfile.h"
#include "common/share.h"
#include "text/text.h"
#include "display/writer.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "world/mapscreen.h"
#include "world/worldfile.h"

namespace {

constexpr int32_t BlockCount = 1600;
constexpr int32_t LastRecordNumber = 32767;  // record numbers are 16-bit signed

struct ScriptRun {
  ScriptMode mode;
  std::string screenFile;
  DosFile backup;  // install: open for writing while the script runs
};

// The world is reloaded before every change so that what the nodes or the
// sysop changed meanwhile is kept. Without a world file nothing may be
// written: a world built from contents that were never loaded would
// replace the game's layout.
void LoadWorldOrStop() {
  if (!LoadWorld(MissingFile::Report)) Halt(1);
}

// Whole screen records of a file, waiting out a node that holds it; returns
// the DOS error of the open or size (0 done), with `count` 0 then.
int CountScreenRecords(const std::string& file, int32_t& count) {
  count = 0;
  DosFile f;
  int rc = AccessRetry([&] { return DosOpen(file, DosReadDenyNone, f); });
  if (rc != 0) return rc;
  int64_t records = 0;
  rc = CountRecords(f, MapScreenSize, records);
  DosClose(f);
  if (rc == 0) count = int32_t(std::min<int64_t>(records, LastRecordNumber));
  return rc;
}

// The screens MAP.DAT holds, 0 when it is missing. A MAP.DAT that a node
// keeps held past the access retry ends the run before this line changes
// anything: taken for an empty file, it would turn a block with a screen
// into one without, and the block's old screen would never be backed up.
int32_t MapRecordsOrStop() {
  int32_t count = 0;
  const int rc = CountScreenRecords(GameFile("MAP.DAT"), count);
  if (rc != 0 && rc != 2 && rc != 3) RuntimeError(rc);
  return count;
}

// A backup record that is zero throughout is a gap: an install writes no
// record for a line it skipped, and a later line with a higher record number
// extends the file past it. Putting such a record back would wipe the block's
// screen, which the install never changed.
bool IsBackupGap(const std::string& file, int16_t record) {
  static uint8_t bytes[MapScreenSize];
  DosFile f;
  if (AccessRetry([&] { return DosOpen(file, DosReadDenyNone, f); }) != 0) return true;
  const int rc = ReadRecordAt(f, record, bytes, MapScreenSize);
  DosClose(f);
  if (rc != 0) return true;
  return std::all_of(bytes, bytes + MapScreenSize, [](uint8_t b) { return b == 0; });
}

// CurrentScreen becomes record `record` of the backup file, so that the
// uninstall, which reads that record, puts it back on its own block whatever
// the numbering of the script.
void WriteBackupRecord(ScriptRun& run, int16_t record) {
  const int rc = WriteRecordAt(run.backup, record, &CurrentScreen, MapScreenSize);
  if (rc != 0) RuntimeError(rc);
}

void ReplaceScreen(ScriptRun& run, std::string_view line) {
  const int32_t block = ParseNumber(WordOfText(line, 2));
  const int32_t record = ParseNumber(WordOfText(line, 3));
  if (block < 1 || block > BlockCount || record < 1 || record > LastRecordNumber) {
    WriteLineCodes("  Could not install screen - block or record out of range.");
    return;
  }
  const int16_t r = int16_t(record);
  const Byte hidden = UpperText(WordOfText(line, 4)) == "SHOW" ? 0 : 1;
  const std::string& from = run.screenFile;
  const bool install = run.mode == ScriptMode::Install;

  LoadWorldOrStop();
  int16_t m = World.blockMap[block - 1].get();
  // A map number that MAP.DAT does not hold names no screen; the block gets
  // a new record like a block without a screen.
  if (m != 0 && (m < 1 || m > MapRecordsOrStop())) m = 0;

  const std::string b = FormatCommas(block);
  const std::string rText = FormatCommas(record);
  if (m != 0) WriteLineCodes("  `2Replacing screen `0" + b + "`2 with record`0 " + rText + "`2 from`0 " + from + "`2.");
  if (!FileExists(from)) {
    WriteLineCodes("  Could not install screen - " + from + " doesn't exist.");
    return;
  }
  int32_t held = 0;
  CountScreenRecords(from, held);
  if (record > held || (!install && IsBackupGap(from, r))) {
    WriteLineCodes("  Could not install screen - " + from + " has no record " + rText + ".");
    return;
  }

  if (install && m != 0) {
    ReadMapScreen(m);
    WriteBackupRecord(run, r);
  }
  if (m == 0) {
    WriteLineCodes("  `2Adding screen `0" + b + "`2 with record `0" + rText + "`2 from`0 " + from + "`2.");
    ReadMapScreenFrom(from, r);
    World.hidden[block - 1] = hidden;
    World.blockMap[block - 1].set(AppendMapScreen(MissingFile::Report));
    SaveWorld();
    if (install) WriteBackupRecord(run, r);
  } else {
    ReadMapScreenFrom(from, r);
    World.hidden[block - 1] = hidden;
    SaveWorld();
    WriteMapScreen(m);
  }
}

}  // namespace

std::string ModuleFileName(std::string_view script, std::string_view extension) {
  const size_t keep = script.size() >= 3 ? script.size() - 3 : 0;
  return std::string(script.substr(0, keep)) + std::string(extension);
}

std::string RunModuleScript(std::string_view script, std::string_view screenFile, ScriptMode mode) {
  ScriptRun run{mode, std::string(screenFile), DosFile{}};
  const bool install = mode == ScriptMode::Install;
  LoadWorldOrStop();
  if (install) {
    const int rc = DosCreate(ModuleFileName(script, "sav"), run.backup);
    if (rc != 0) RuntimeError(rc);
  }

  SharedText t;
  AssignShared(t, script);
  const int rc = SharedOpenRead(t);
  if (rc != 0) RuntimeError(rc);
  std::string moduleName;
  // At least one line is read, so an empty script is one empty line.
  do {
    const std::string line = SharedReadLine(t);
    const std::string key = UpperText(WordOfText(line, 1));
    if (key == "IGMNAME:") {
      moduleName = TextFromWord(line, 2);
    } else if (key == "REPLACESCREEN:") {
      ReplaceScreen(run, line);
    } else if (key == "INSTALLMESSAGE:") {
      // The message ends the script. At uninstall it is not shown, and its
      // text is never taken for script lines either: the install did not
      // carry it out.
      if (install) {
        do {
          WriteLineCodes(SharedReadLine(t));
        } while (!SharedEof(t));
      }
      break;
    }
  } while (!SharedEof(t));
  SharedClose(t);

  if (install) {
    int closeRc = DosFlush(run.backup);
    const int closed = DosClose(run.backup);
    if (closeRc == 0) closeRc = closed;
    if (closeRc != 0) RuntimeError(closeRc);
  }
  return moduleName;
}
