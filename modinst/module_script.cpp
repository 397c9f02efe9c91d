#include "modinst/module_script.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "common/files.h"
#include "common/gamedir.h"
#include "common/recordfile.h"
#include "common/share.h"
#include "text/text.h"
#include "display/console.h"
#include "display/writer.h"
#include "platform/doserrors.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "world/mapscreen.h"
#include "world/worldfile.h"

namespace {

constexpr int32_t BlockCount = 1600;
constexpr int32_t LastRecordNumber = 32767;  // record numbers are 16-bit signed

// A file of screens held open for reading for the whole run, so that a
// thousand screen lines do not open it a thousand times.
struct ScreenSource {
  std::string name;
  DosFile file;
  bool checked = false;
  bool exists = false;
  int32_t records = 0;  // whole records
};

// A screen the run will write: MAP.DAT record or backup record `record`.
struct PlannedScreen {
  int16_t record;
  bool added;  // backup only: the copy of a screen that was added
  MapScreen screen;
};

// The install's backup file while it is built, under a name of its own; a
// run that ends before it is in place removes it (atexit covers every halt).
DosFile* PendingBackup = nullptr;
// The backup once in place, until MAP.DAT's first write: a run that halts
// before it changed nothing, and takes the backup back, so that the next run
// installs again instead of uninstalling a module that never went in.
std::string PlacedBackup;

void RemovePendingBackup() {
  if (!PlacedBackup.empty()) DosDelete(PlacedBackup);
  PlacedBackup.clear();
  if (!PendingBackup) return;
  const std::string path = PendingBackup->path;
  if (PendingBackup->fd >= 0) DosClose(*PendingBackup);
  DosDelete(path);
  PendingBackup = nullptr;
}

struct ScriptRun {
  ScriptMode mode;
  ScreenSource from;        // the module data file (install) or the backup file
  ScreenSource map;         // MAP.DAT
  int32_t mapRecords = 0;   // MAP.DAT's whole records at the start
  int32_t appended = 0;     // new records planned after them
  bool worldChanged = false;
  // Every write is planned in memory first and carried out at the end in
  // the order of the header comment; a record planned twice keeps the last.
  // The replaced screens go into the backup being built as they are met (so
  // memory stays bounded by the blocks whatever the script), the copies of
  // added screens wait in memory for step 4.
  std::map<int16_t, size_t> mapIndex, backupIndex;
  std::deque<PlannedScreen> mapWrites, backupWrites;
  std::string backupName;
  DosFile backup;
  std::map<int16_t, bool> backupWritten;  // records of the backup being built that hold a screen
};

int WholeRecords(DosFile& f, int32_t& count) {
  int64_t records = 0;
  const int rc = CountRecords(f, MapScreenSize, records);
  count = int32_t(std::min<int64_t>(records, LastRecordNumber));
  return rc;
}

// Opens a source on first use, waiting out a node that holds it. A module
// file that cannot be read for another reason (a directory of its name)
// counts as absent, as FileExists has it; MAP.DAT (`strict`) is reported.
ScreenSource& Opened(ScreenSource& s, bool strict = false) {
  if (s.checked) return s;
  s.checked = true;
  const int rc = AccessRetry([&] { return OpenShared(s.name, ReadDenyWrite, s.file); });
  const bool held = LastRefusal.kind == DosRefusalKind::Share;
  if (rc == DosAccessDenied && (strict || held)) RuntimeError(rc);  // there, but held past the retry
  s.exists = rc == 0;
  if (s.exists && WholeRecords(s.file, s.records) != 0) s.records = 0;
  return s;
}

void CloseSource(ScreenSource& s) {
  if (DosIsOpen(s.file)) DosClose(s.file);
  s.checked = false;
}

// Record n of a source -> CurrentScreen. A read that fails on the held
// handle is done again through the labelled read, whose three-second window
// reports the error and ends the program.
void ReadSource(ScreenSource& s, int16_t n, std::string_view label) {
  if (ReadRecordAt(s.file, n, &CurrentScreen, MapScreenSize) == 0) return;
  if (label == "MAP.DAT") {
    ReadMapScreen(n);
  } else {
    ReadMapScreenFrom(s.name, n);
  }
}

void Plan(std::map<int16_t, size_t>& index, std::deque<PlannedScreen>& writes, int16_t record, bool added) {
  auto it = index.find(record);
  if (it != index.end()) {
    writes[it->second] = PlannedScreen{record, added, CurrentScreen};
    return;
  }
  index[record] = writes.size();
  writes.push_back(PlannedScreen{record, added, CurrentScreen});
}

// MAP.DAT record m -> CurrentScreen, as this run will have left it.
void ReadMapRecord(ScriptRun& run, int16_t m) {
  auto it = run.mapIndex.find(m);
  if (it != run.mapIndex.end()) {
    CurrentScreen = run.mapWrites[it->second].screen;
    return;
  }
  ReadSource(Opened(run.map, true), m, "MAP.DAT");
}

// A backup record that is zero throughout is a gap: an install writes no
// record for a line it skipped, and a later line with a higher record number
// extends the file past it. Putting such a record back would wipe the block's
// screen, which the install never changed.
bool IsGap(const MapScreen& s) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&s);
  return std::all_of(bytes, bytes + MapScreenSize, [](uint8_t b) { return b == 0; });
}

int WriteScreenAt(DosFile& f, int16_t record, const MapScreen& screen) {
  return WriteRecordAt(f, record, &screen, MapScreenSize);
}

// The backup being built, created on first use.
DosFile& BackupBeingBuilt(ScriptRun& run) {
  if (!DosIsOpen(run.backup)) {
    const int rc = DosCreateTemp(run.backupName, run.backup);
    if (rc != 0) RuntimeError(rc);
    PendingBackup = &run.backup;
    static bool registered = false;
    if (!registered) std::atexit(RemovePendingBackup);
    registered = true;
  }
  return run.backup;
}

// CurrentScreen, the screen a line replaces, becomes backup record r.
void BackUpReplaced(ScriptRun& run, int16_t r) {
  const int rc = WriteScreenAt(BackupBeingBuilt(run), r, CurrentScreen);
  if (rc != 0) RuntimeError(rc);
  run.backupWritten[r] = true;
  auto it = run.backupIndex.find(r);  // a copy planned for r before is overwritten
  if (it != run.backupIndex.end()) run.backupWrites[it->second].added = false;
}

// CurrentScreen, a screen a line adds, is to become backup record r in step
// 4; until then r is a gap, also where a replaced screen stood in it before.
void BackUpAdded(ScriptRun& run, int16_t r) {
  Plan(run.backupIndex, run.backupWrites, r, true);
  if (run.backupWritten.erase(r) > 0) {
    static const MapScreen gap{};
    const int rc = WriteScreenAt(BackupBeingBuilt(run), r, gap);
    if (rc != 0) RuntimeError(rc);
  }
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
  const std::string& from = run.from.name;
  const bool install = run.mode == ScriptMode::Install;

  int16_t m = World.blockMap[block - 1].get();
  // A map number that MAP.DAT does not hold names no screen; the block gets
  // a new record like a block without a screen.
  if (m != 0 && (m < 1 || m > run.mapRecords + run.appended)) m = 0;

  const std::string b = FormatCommas(block);
  const std::string rText = FormatCommas(record);
  if (m != 0) WriteLineCodes("  `2Replacing screen `0" + b + "`2 with record`0 " + rText + "`2 from`0 " + from + "`2.");
  ScreenSource& source = Opened(run.from);
  if (!source.exists) {
    WriteLineCodes("  Could not install screen - " + from + " doesn't exist.");
    return;
  }
  bool missing = record > source.records;
  if (!missing) {
    ReadSource(source, r, from);
    missing = !install && IsGap(CurrentScreen);
  }
  if (missing) {
    WriteLineCodes("  Could not install screen - " + from + " has no record " + rText + ".");
    return;
  }
  const MapScreen incoming = CurrentScreen;

  if (install && m != 0) {
    ReadMapRecord(run, m);
    BackUpReplaced(run, r);
  }
  CurrentScreen = incoming;
  if (m == 0) {
    WriteLineCodes("  `2Adding screen `0" + b + "`2 with record `0" + rText + "`2 from`0 " + from + "`2.");
    if (run.mapRecords + run.appended >= LastRecordNumber) {
      // The map file is full: nothing has been written yet.
      ConsoleStartCleanLine();
      WriteLineCodes("An error occurred writing the map file!");
      WriteLineCodes("Halting!!!");
      Halt(1);
    }
    const int16_t added = int16_t(run.mapRecords + ++run.appended);
    Plan(run.mapIndex, run.mapWrites, added, true);
    World.hidden[block - 1] = hidden;
    World.blockMap[block - 1].set(added);
    if (install) BackUpAdded(run, r);
  } else {
    Plan(run.mapIndex, run.mapWrites, m, false);
    World.hidden[block - 1] = hidden;
  }
  run.worldChanged = true;
}

// Writes the planned copies of added screens into f; 0 or the DOS error.
int WriteAddedCopies(ScriptRun& run, DosFile& f) {
  for (const PlannedScreen& p : run.backupWrites) {
    if (!p.added) continue;
    const int rc = WriteScreenAt(f, p.record, p.screen);
    if (rc != 0) return rc;
  }
  return 0;
}

// The backup file with the screens the install replaces, complete on the
// disk under its own name before MAP.DAT changes. It is built under a name
// of its own, created exclusively, and renamed into place (over an old
// backup of ours, never over a link or anything but a file), so no other
// run's file and no planted link is ever written.
void WriteBackupFile(ScriptRun& run) {
  DosFile& f = BackupBeingBuilt(run);  // an install always leaves a backup, empty if need be
  const std::string temp = f.path;
  int rc = DosFlush(f);
  const int closed = DosClose(f);
  if (rc == 0) rc = closed;
  if (rc == 0) rc = DosRenameOver(temp, run.backupName);
  if (rc != 0) {
    DosDelete(temp);
    RuntimeError(rc);
  }
  PendingBackup = nullptr;
  PlacedBackup = run.backupName;
}

// The copies of the added screens go into the backup after the world was
// saved: a backup without them (a gap) makes an uninstall after a crash
// leave those blocks alone, instead of adding the module's screens to a
// world that never had them.
void AddCopiesToBackup(ScriptRun& run) {
  const std::string& backup = run.backupName;
  if (std::none_of(run.backupWrites.begin(), run.backupWrites.end(), [](const PlannedScreen& p) { return p.added; }))
    return;
  DosFile f;
  int rc = AccessRetry([&] { return DosOpen(backup, DosReadWriteCompat, f); });
  if (rc == 0) rc = WriteAddedCopies(run, f);
  if (rc == 0) rc = DosFlush(f);
  const int closed = DosIsOpen(f) ? DosClose(f) : 0;
  if (rc == 0) rc = closed;
  if (rc != 0) RuntimeError(rc);
}

[[noreturn]] void MapWriteFailed(DosFile& f, int64_t size) {
  DosTruncate(f, size);  // no appended record stays cut short
  DosClose(f);
  ConsoleStartCleanLine();
  WriteLineCodes("An error occurred writing the map file!");
  WriteLineCodes("Halting!!!");
  Halt(1);
}

// MAP.DAT: every planned record, under one open that keeps the other
// programs out, then flushed.
void WriteMapRecords(ScriptRun& run) {
  if (run.mapWrites.empty()) return;
  DosFile f;
  int rc = SaveRetry([&] { return OpenShared(GameFile("MAP.DAT"), WriteDenyAll, f); });
  if (rc != 0) RuntimeError(rc);
  int64_t size = 0;
  rc = DosFileSize(f, size);
  if (rc != 0) RuntimeError(rc);
  // The records were numbered under the update lock; a map file that grew
  // meanwhile was changed by a program outside it, and is left alone.
  if (size / MapScreenSize != run.mapRecords && run.appended > 0) {
    DosClose(f);
    ConsoleStartCleanLine();
    WriteLineCodes("An error occurred writing the map file!");
    WriteLineCodes("Halting!!!");
    Halt(1);
  }
  // The added records first, in record order (the index is ordered by it),
  // so that they follow each other at the end: a full disk stops the run
  // there, the file is cut back, and nothing the nodes see has changed yet
  // (the backup is taken back too). Then the replaced records, over bytes
  // that are already there; from the first of them the backup stays.
  for (const bool appending : {true, false}) {
    for (const auto& [record, index] : run.mapIndex) {
      const PlannedScreen& p = run.mapWrites[index];
      if ((p.record > run.mapRecords) != appending) continue;
      if (!appending) PlacedBackup.clear();
      rc = SaveRetry([&] { return WriteScreenAt(f, p.record, p.screen); });
      if (rc != 0) {
        if (appending) MapWriteFailed(f, int64_t(run.mapRecords) * MapScreenSize);
        RuntimeError(rc);
      }
    }
  }
  rc = DosFlush(f);
  if (rc != 0 && run.appended > 0) MapWriteFailed(f, int64_t(run.mapRecords) * MapScreenSize);
  const int closed = DosClose(f);
  if (rc == 0) rc = closed;
  if (rc != 0) RuntimeError(rc);
}

// A data file that the run must write may not be a symbolic link: refused
// before anything changes. (The backup is checked again when it is put in
// place, which refuses any other kind of file of its name as well.)
void RefuseLinks(const std::string& backup, bool install) {
  std::vector<std::string> names = {GameFile("WORLD.DAT"), GameFile("MAP.DAT"), "3rdparty.dat"};
  if (install) names.push_back(backup);
  for (const std::string& name : names) {
    const int rc = DosRefuseLink(name);
    if (rc != 0) RuntimeError(rc);
  }
}

}  // namespace

std::string ModuleFileName(std::string_view script, std::string_view extension) {
  const size_t keep = script.size() >= 3 ? script.size() - 3 : 0;
  return std::string(script.substr(0, keep)) + std::string(extension);
}

std::string RunModuleScript(std::string_view script, std::string_view screenFile, ScriptMode mode) {
  // The whole read-modify-write runs under the world's update lock (a
  // no-op when the caller holds it already).
  UpdateGuard guard(GameFile("WORLD.DAT"));
  ScriptRun run;
  run.mode = mode;
  run.from.name = std::string(screenFile);
  run.map.name = GameFile("MAP.DAT");
  const bool install = mode == ScriptMode::Install;
  const std::string backup = ModuleFileName(script, "sav");
  run.backupName = backup;
  // Without a world file nothing may be written: a world built from
  // contents that were never loaded would replace the game's layout.
  if (!LoadWorld(MissingFile::Report)) Halt(1);
  // Nothing is created before MAP.DAT is known to be there: an install that
  // stopped after making its backup would make the next run an uninstall.
  if (!Opened(run.map, true).exists) {
    ConsoleStartCleanLine();
    WriteLineCodes("MAP.DAT not found!");
    WriteLineCodes("Halting!");
    Halt(1);
  }
  run.mapRecords = run.map.records;
  RefuseLinks(backup, install);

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
  CloseSource(run.from);
  CloseSource(run.map);

  // The order of the writes is in the header comment.
  if (install) WriteBackupFile(run);
  WriteMapRecords(run);
  PlacedBackup.clear();
  if (run.worldChanged) SaveWorld();
  if (install) AddCopiesToBackup(run);
  return moduleName;
}
