#include "modinst/module_script.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "common/files.h"
#include "common/gamedir.h"
#include "common/recordfile.h"
#include "common/retry.h"
#include "common/sharedtext.h"
#include "common/sharemode.h"
#include "common/updateguard.h"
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
// Screens move between the files in runs of up to this many records (about
// 1 MB) through one buffer, so memory stays small whatever the module.
constexpr uint32_t RunRecords = 91;

// A file of screens held open for reading for the whole run, so that a
// thousand screen lines do not open it a thousand times.
struct ScreenSource {
  std::string name;
  DosFile file;
  bool checked = false;
  bool exists = false;
  int32_t records = 0;  // whole records
};

// Where the bytes of a record that the run writes come from: a record of
// the screen file, a record of MAP.DAT as it was, or zeros (a gap).
enum class Origin : uint8_t { Screens, Map, Zeros };
struct RecordBytes {
  Origin origin = Origin::Zeros;
  int16_t record = 0;
};

// Record `record` of the file being written gets `bytes`.
struct RecordWrite {
  int16_t record;
  RecordBytes bytes;
};

// A record of the install's backup file. A record a line wrote (`inFile`)
// is written in step 1 with `bytes`: the screen it replaced, or zeros where
// a later line added a screen as that record. `addedFrom` (0 for none) is
// the screen file record whose copy step 4 writes there.
struct BackupRecord {
  bool inFile = false;
  RecordBytes bytes;
  int16_t addedFrom = 0;
};

// The install's backup file while it is built, under a name of its own; a
// run that ends before it is in place removes it (atexit covers every halt).
DosFile* PendingBackup = nullptr;
// The backup once in place, until MAP.DAT's first write: a run that halts
// before it changed nothing, and takes the backup back, so that the next run
// installs again instead of uninstalling a module that never went in.
std::string PlacedBackup;
// The scratch copy of the screens to write when the screen file is MAP.DAT
// itself (StageScreens), removed at any halt as well.
DosFile* PendingStage = nullptr;

void RemovePendingFiles() {
  if (!PlacedBackup.empty()) DosDelete(PlacedBackup);
  PlacedBackup.clear();
  for (DosFile** pending : {&PendingBackup, &PendingStage}) {
    if (!*pending) continue;
    const std::string path = (*pending)->path;
    if (DosIsOpen(**pending)) DosClose(**pending);
    DosDelete(path);
    *pending = nullptr;
  }
}

void RemovePendingFilesAtExit() {
  static bool registered = false;
  if (!registered) std::atexit(RemovePendingFiles);
  registered = true;
}

struct ScriptRun {
  ScriptMode mode;
  ScreenSource from;        // the module data file (install) or the backup file
  ScreenSource map;         // MAP.DAT
  int32_t mapRecords = 0;   // MAP.DAT's whole records at the start
  int32_t appended = 0;     // new records planned after them
  WorldRecord world;        // WORLD.DAT, loaded once, saved once
  bool worldChanged = false;
  // Every write is planned while the lines are read, as record numbers, and
  // carried out at the end in the order of the header comment; a record
  // planned twice keeps the last. No screen is held in memory: the bytes are
  // read from the files as they are written, in runs.
  std::map<int16_t, int16_t> mapPlan;  // MAP.DAT record -> screen file record
  std::map<int16_t, BackupRecord> backupPlan;
  std::string backupName;
  DosFile backup;
  DosFile stage;
  bool staged = false;  // screen file records are read from `stage`
  std::unique_ptr<uint8_t[]> buffer;  // RunRecords screens
  std::unique_ptr<MapScreen> reread;  // a record read again through the labelled read
  int32_t windowFirst = 0, windowCount = 0;  // screen file records held in it
};

DosResult WholeRecords(DosFile& f, int32_t& count) {
  int64_t records = 0;
  const DosResult rc = CountRecords(f, MapScreenSize, records);
  count = int32_t(std::min<int64_t>(records, LastRecordNumber));
  return rc;
}

// Opens a source on first use, waiting out a node that holds it. A module
// file that cannot be read for another reason (a directory of its name)
// counts as absent, as FileStateOf has it; MAP.DAT (`strict`) is reported.
ScreenSource& Opened(ScreenSource& s, bool strict = false) {
  if (s.checked) return s;
  s.checked = true;
  const DosResult rc = AccessRetry([&] { return OpenShared(s.name, ReadDenyWrite, s.file); });
  const bool held = rc.why.kind == DosRefusalKind::Share;
  if (rc == DosAccessDenied && (strict || held)) RuntimeError(rc);  // there, but held past the retry
  s.exists = rc == 0;
  if (s.exists && WholeRecords(s.file, s.records) != 0) s.records = 0;
  return s;
}

void CloseSource(ScreenSource& s) {
  if (DosIsOpen(s.file)) DosClose(s.file);
  s.checked = false;
}

uint8_t* Buffer(ScriptRun& run) {
  if (!run.buffer) run.buffer.reset(new uint8_t[size_t(RunRecords) * MapScreenSize]);
  return run.buffer.get();
}

// Record n of the screen file, read ahead through the buffer, so that a
// script naming its records in order reads the file in a few calls. A read
// that fails on the held handle is done again through the labelled read,
// whose three-second window reports the error and ends the program.
const MapScreen& ScreenRecord(ScriptRun& run, int16_t n) {
  ScreenSource& s = run.from;
  if (n < run.windowFirst || n >= run.windowFirst + run.windowCount) {
    run.windowCount = 0;
    const int32_t count = std::min<int32_t>(RunRecords, s.records - n + 1);
    if (ReadRecordAt(s.file, n, Buffer(run), MapScreenSize, uint32_t(count)) != 0) {
      if (!run.reread) run.reread.reset(new MapScreen);
      ReadMapScreenFrom(s.name, n, *run.reread);
      return *run.reread;
    }
    run.windowFirst = n;
    run.windowCount = count;
  }
  return *reinterpret_cast<const MapScreen*>(Buffer(run) + size_t(n - run.windowFirst) * MapScreenSize);
}

// MAP.DAT record m as this run will have left it.
RecordBytes MapRecordBytes(const ScriptRun& run, int16_t m) {
  auto it = run.mapPlan.find(m);
  if (it != run.mapPlan.end()) return {Origin::Screens, it->second};
  return {Origin::Map, m};
}

// A backup record that is zero throughout is a gap: an install writes no
// record for a line it skipped, and a later line with a higher record number
// extends the file past it. Putting such a record back would wipe the block's
// screen, which the install never changed.
bool IsGap(const MapScreen& s) {
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&s);
  return std::all_of(bytes, bytes + MapScreenSize, [](uint8_t b) { return b == 0; });
}

// `count` records of the bytes `from` names (and the records after it) into `to`.
DosResult ReadRecords(ScriptRun& run, RecordBytes from, uint32_t count, uint8_t* to) {
  if (from.origin == Origin::Zeros) {
    std::memset(to, 0, size_t(count) * MapScreenSize);
    return 0;
  }
  DosFile& f = from.origin == Origin::Map ? run.map.file : run.staged ? run.stage : run.from.file;
  return ReadRecordAt(f, from.record, to, MapScreenSize, count);
}

// Writes the records (in record order) into f: each run of neighbouring
// records, up to RunRecords of them, in one call, its bytes read into the
// buffer in runs of neighbouring records as well. `retry` rides out other
// programs as MAP.DAT's writes do. 0 or the DOS error; `readFailed` tells
// that a read failed before the write.
DosResult WriteRecords(ScriptRun& run, DosFile& f, const std::vector<RecordWrite>& writes, bool retry,
                       bool& readFailed) {
  readFailed = false;
  uint8_t* buffer = Buffer(run);
  run.windowCount = 0;  // the buffer no longer holds the read-ahead
  for (size_t i = 0; i < writes.size();) {
    size_t end = i + 1;
    while (end < writes.size() && end - i < RunRecords && writes[end].record == writes[end - 1].record + 1) ++end;
    for (size_t k = i; k < end;) {
      const RecordBytes from = writes[k].bytes;
      size_t next = k + 1;
      while (next < end && writes[next].bytes.origin == from.origin &&
             (from.origin == Origin::Zeros || writes[next].bytes.record == from.record + int(next - k)))
        ++next;
      const DosResult rc = ReadRecords(run, from, uint32_t(next - k), buffer + (k - i) * MapScreenSize);
      if (rc != 0) {
        readFailed = true;
        return rc;
      }
      k = next;
    }
    const auto write = [&] { return WriteRecordAt(f, writes[i].record, buffer, MapScreenSize, uint32_t(end - i)); };
    const DosResult rc = retry ? SaveRetry(write) : write();
    if (rc != 0) return rc;
    i = end;
  }
  return 0;
}

// The backup being built, created on first use.
DosFile& BackupBeingBuilt(ScriptRun& run) {
  if (!DosIsOpen(run.backup)) {
    const DosResult rc = DosCreateTemp(run.backupName, run.backup);
    if (rc != 0) RuntimeError(rc);
    PendingBackup = &run.backup;
    RemovePendingFilesAtExit();
  }
  return run.backup;
}

// MAP.DAT record m, as the run has left it so far, becomes backup record r.
void BackUpReplaced(ScriptRun& run, int16_t r, int16_t m) {
  BackupRecord& b = run.backupPlan[r];
  b.inFile = true;
  b.bytes = MapRecordBytes(run, m);
  b.addedFrom = 0;  // a copy planned for r before is overwritten
}

// Screen file record r, a screen a line adds, is to be copied to backup
// record r in step 4; until then r is a gap, also where a replaced screen
// stood in it before.
void BackUpAdded(ScriptRun& run, int16_t r) {
  BackupRecord& b = run.backupPlan[r];
  b.addedFrom = r;
  b.bytes = RecordBytes{};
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

  int16_t m = run.world.blockMap[block - 1].get();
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
  if (!missing && !install) missing = IsGap(ScreenRecord(run, r));
  if (missing) {
    WriteLineCodes("  Could not install screen - " + from + " has no record " + rText + ".");
    return;
  }

  if (install && m != 0) BackUpReplaced(run, r, m);
  if (m == 0) {
    WriteLineCodes("  `2Adding screen `0" + b + "`2 with record `0" + rText + "`2 from`0 " + from + "`2.");
    if (run.mapRecords + run.appended >= LastRecordNumber) {
      // The map file is full: nothing has been written yet.
      HaltWithLines({"An error occurred writing the map file!", "Halting!!!"});
    }
    const int16_t added = int16_t(run.mapRecords + ++run.appended);
    run.mapPlan[added] = r;
    run.world.hidden[block - 1] = hidden;
    run.world.blockMap[block - 1].set(added);
    if (install) BackUpAdded(run, r);
  } else {
    run.mapPlan[m] = r;
    run.world.hidden[block - 1] = hidden;
  }
  run.worldChanged = true;
}

// A screen file that is MAP.DAT itself (a module named MAP, a link) would
// be read in step 2 where the run has already overwritten it: the screens
// it gives are first copied, in record order, to a scratch file beside
// MAP.DAT, and read from there. MAP.DAT's own handle serves step 1.
void StageScreens(ScriptRun& run) {
  const DosFile& a = run.from.file;
  const DosFile& m = run.map.file;
  if (!DosIsOpen(a) || a.dev != m.dev || a.ino != m.ino) return;
  std::map<int16_t, int16_t> staged;  // screen file record -> scratch record
  for (const auto& [record, from] : run.mapPlan) staged[from] = 0;
  for (const auto& [record, b] : run.backupPlan) {
    if (b.addedFrom != 0) staged[b.addedFrom] = 0;
    if (b.inFile && b.bytes.origin == Origin::Screens) staged[b.bytes.record] = 0;
  }
  if (staged.empty()) return;  // nothing is read from it, MAP.DAT is not written
  std::vector<RecordWrite> writes;
  int16_t n = 0;
  for (auto& [from, to] : staged) {
    to = ++n;
    writes.push_back({to, {Origin::Screens, from}});
  }
  DosResult rc = DosCreateTemp(run.map.name, run.stage);
  if (rc != 0) RuntimeError(rc);
  PendingStage = &run.stage;
  RemovePendingFilesAtExit();
  bool readFailed = false;
  rc = WriteRecords(run, run.stage, writes, false, readFailed);
  if (rc != 0) RuntimeError(rc);
  for (auto& [record, from] : run.mapPlan) from = staged[from];
  for (auto& [record, b] : run.backupPlan) {
    if (b.addedFrom != 0) b.addedFrom = staged[b.addedFrom];
    if (b.inFile && b.bytes.origin == Origin::Screens) b.bytes.record = staged[b.bytes.record];
  }
  run.staged = true;
  CloseSource(run.from);  // MAP.DAT's write-deny-all open must find it closed
}

void RemoveStage(ScriptRun& run) {
  if (!DosIsOpen(run.stage)) return;
  const std::string path = run.stage.path;
  DosClose(run.stage);
  DosDelete(path);
  PendingStage = nullptr;
}

// The backup file with the screens the install replaces, complete on the
// disk under its own name before MAP.DAT changes. It is built under a name
// of its own, created exclusively, and renamed into place (over an old
// backup of ours, never over a link or anything but a file), so no other
// run's file and no planted link is ever written.
void WriteBackupFile(ScriptRun& run) {
  DosFile& f = BackupBeingBuilt(run);  // an install always leaves a backup, empty if need be
  std::vector<RecordWrite> writes;
  for (const auto& [record, b] : run.backupPlan)
    if (b.inFile) writes.push_back({record, b.bytes});
  bool readFailed = false;
  DosResult rc = WriteRecords(run, f, writes, false, readFailed);
  if (rc != 0) RuntimeError(rc);  // the backup being built goes at the halt
  const std::string temp = f.path;
  rc = DosFlush(f);
  const DosResult closed = DosClose(f);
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
  std::vector<RecordWrite> writes;
  for (const auto& [record, b] : run.backupPlan)
    if (b.addedFrom != 0) writes.push_back({record, {Origin::Screens, b.addedFrom}});
  if (writes.empty()) return;
  DosFile f;
  bool readFailed = false;
  DosResult rc = AccessRetry([&] { return DosOpen(run.backupName, DosReadWriteCompat, f); });
  if (rc == 0) rc = WriteRecords(run, f, writes, false, readFailed);
  if (rc == 0) rc = DosFlush(f);
  const DosResult closed = DosIsOpen(f) ? DosClose(f) : 0;
  if (rc == 0) rc = closed;
  if (rc != 0) RuntimeError(rc);
}

[[noreturn]] void MapWriteFailed(DosFile& f, int64_t size) {
  DosTruncate(f, size);  // no appended record stays cut short
  DosClose(f);
  HaltWithLines({"An error occurred writing the map file!", "Halting!!!"});
}

// MAP.DAT: every planned record, under one open that keeps the other
// programs out, then flushed.
void WriteMapRecords(ScriptRun& run) {
  if (run.mapPlan.empty()) return;
  DosFile f;
  DosResult rc = SaveRetry([&] { return OpenShared(GameFile("MAP.DAT"), WriteDenyAll, f); });
  if (rc != 0) RuntimeError(rc);
  int64_t size = 0;
  rc = DosFileSize(f, size);
  if (rc != 0) RuntimeError(rc);
  // The records were numbered under the update lock; a map file that grew
  // meanwhile was changed by a program outside it, and is left alone.
  if (size / MapScreenSize != run.mapRecords && run.appended > 0) {
    DosClose(f);
    HaltWithLines({"An error occurred writing the map file!", "Halting!!!"});
  }
  // The added records first, in record order, so that they follow each
  // other at the end: a full disk stops the run there, the file is cut
  // back, and nothing the nodes see has changed yet (the backup is taken
  // back too). Then the replaced records, over bytes that are already
  // there; from the first of them the backup stays.
  std::vector<RecordWrite> appends, replaces;
  for (const auto& [record, from] : run.mapPlan)
    (record > run.mapRecords ? appends : replaces).push_back({record, {Origin::Screens, from}});
  const int64_t before = int64_t(run.mapRecords) * MapScreenSize;
  bool readFailed = false;
  rc = WriteRecords(run, f, appends, true, readFailed);
  if (rc != 0 && !readFailed) MapWriteFailed(f, before);
  if (rc != 0) {
    DosTruncate(f, before);
    RuntimeError(rc);
  }
  if (!replaces.empty()) PlacedBackup.clear();
  rc = WriteRecords(run, f, replaces, true, readFailed);
  if (rc != 0) RuntimeError(rc);
  rc = DosFlush(f);
  if (rc != 0 && run.appended > 0) MapWriteFailed(f, before);
  const DosResult closed = DosClose(f);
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
    const DosResult rc = DosRefuseLink(name);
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
  if (!LoadWorld(run.world, MissingFile::Report)) Halt(1);
  // Nothing is created before MAP.DAT is known to be there: an install that
  // stopped after making its backup would make the next run an uninstall.
  if (!Opened(run.map, true).exists) HaltWithLines({"MAP.DAT not found!", "Halting!"});
  run.mapRecords = run.map.records;
  RefuseLinks(backup, install);

  SharedText t;
  AssignShared(t, script);
  const DosResult rc = SharedOpenRead(t);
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

  // The order of the writes is in the header comment. The screen file stays
  // open (read, deny write) until the last write that takes screens from it.
  StageScreens(run);
  if (install) WriteBackupFile(run);
  CloseSource(run.map);
  WriteMapRecords(run);
  PlacedBackup.clear();
  if (run.worldChanged) SaveWorld(run.world);
  if (install) AddCopiesToBackup(run);
  CloseSource(run.from);
  RemoveStage(run);
  return moduleName;
}
