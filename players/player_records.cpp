#include "players/player_records.h"

#include <cstdint>
#include <string>

#include "common/files.h"
#include "common/gamedir.h"
#include "common/record_merge.h"
#include "common/recordfile.h"
#include "common/retry.h"
#include "common/sharemode.h"
#include "text/text.h"
#include "display/console.h"
#include "display/writer.h"
#include "platform/dosfile.h"
#include "platform/exit.h"

namespace {

enum class MessageStyle { Plain, Codes };

void ShowLine(MessageStyle style, const std::string& line) {
  if (style == MessageStyle::Codes) {
    WriteLineCodes(line);
  } else {
    ConsoleWriteText(line);
    ConsoleLineEnd();
  }
}

std::string TraderPath() { return GameFile("TRADER.DAT"); }

[[noreturn]] void StopNotFound(MessageStyle style) {
  ConsoleStartCleanLine();
  ShowLine(style, "TRADER.DAT not found!");
  ShowLine(style, "Halting!");
  Halt(1);
}

[[noreturn]] void StopReadError(MessageStyle style) {
  ConsoleStartCleanLine();
  ShowLine(style, "An error occurred reading TRADER.DAT!");
  ShowLine(style, "Halting!!!");
  Halt(1);
}

[[noreturn]] void StopWriteError(int code, int16_t n) {
  HaltWithLines({"An error (" + FormatInt(code) + ") occurred writing TRADER.DAT!",
                 "Was writing to account " + FormatInt(n) + " Halting!!!"});
}

// Opens TRADER.DAT with the given share mode, retrying while another node
// holds it (error 5) for up to 10 seconds. Returns 0 or the last DOS error.
DosResult OpenTrader(ShareArgument share, DosFile& f) {
  const std::string path = TraderPath();
  return AccessRetry([&] { return OpenShared(path, share, f); });
}

// Reads record n (from 1) into rec with the access retry. A record that is
// not whole in the file (past the end, or a trailing partial record) is a
// read failure.
DosResult ReadRecord(DosFile& f, int64_t n, PlayerRecord& rec) {
  return AccessRetry([&] { return ReadRecordAt(f, n, &rec, PlayerRecordSize); });
}

// The work of the three operations below. Each returns 0 or the DOS error,
// with `opened` false when it was the open that failed, and closes the file
// before it returns.

DosResult ReadTraderRecord(int16_t n, PlayerRecord& rec, bool& opened) {
  DosFile f;
  DosResult code = OpenTrader(ReadDenyWrite, f);
  opened = code == 0;
  if (code != 0) return code;
  code = ReadRecord(f, n, rec);
  DosClose(f);
  return code;
}

// The fields of a player record, each merged as one value; the bytes the
// game owns are merged byte by byte (the editor never changes them).
#define PLAYER_FIELD(member, count) \
  MergeField{uint32_t(offsetof(PlayerRecord, member)), uint32_t(sizeof(PlayerRecord::member) / (count)), (count)}
constexpr MergeField PlayerFields[] = {
    PLAYER_FIELD(handle, 1),    PLAYER_FIELD(bbsName, 1),   PLAYER_FIELD(gold, 1),      PLAYER_FIELD(bank, 1),
    PLAYER_FIELD(sex, 1),       PLAYER_FIELD(onNow, 1),     PLAYER_FIELD(battling, 1),  PLAYER_FIELD(dead, 1),
    PLAYER_FIELD(busy, 1),      PLAYER_FIELD(deleted, 1),   PLAYER_FIELD(mapNumber, 1), PLAYER_FIELD(x, 1),
    PLAYER_FIELD(y, 1),         PLAYER_FIELD(itemsHeld, 99), PLAYER_FIELD(longVars, 99), PLAYER_FIELD(byteVars, 99),
};
#undef PLAYER_FIELD

// Writes rec as record n, or, with asRead, only the fields rec changed
// against asRead over the record as it is on disk, read under the same
// write open; `merged` then gets what was written.
DosResult WriteTraderRecord(int16_t n, const PlayerRecord& rec, const PlayerRecord* asRead, PlayerRecord* merged,
                            bool& opened) {
  DosFile f;
  // A save: in V2CFG it goes on waiting for a held file past the retry.
  const std::string path = TraderPath();
  DosResult code = SaveRetry([&] { return OpenShared(path, WriteDenyAll, f); });
  opened = code == 0;
  if (code != 0) return code;
  code = SaveRetry([&] {
    return asRead ? WriteMergedRecordAt(f, n, asRead, &rec, merged, PlayerRecordSize, PlayerFields)
                  : WriteRecordAt(f, n, &rec, PlayerRecordSize);
  });
  // A close that fails may have lost the record on its way to the disk.
  const DosResult closed = DosClose(f);
  return code != 0 ? code : closed;
}

DosResult ScanTrader(PlayerScan& scan, int16_t& count, bool& opened) {
  count = 0;
  DosFile f;
  DosResult code = OpenTrader(ReadDenyNone, f);
  opened = code == 0;
  if (code != 0) return code;
  // Entry i is overwritten when record i is read; entries past the end keep
  // what an earlier, longer scan stored, as the diagnostics expect.
  PlayerRecord rec;
  // The end is tested before each read, so an empty file is a file of no
  // players and a trailing partial record is never read. The size is asked
  // again each time: a node may add a player while the scan runs. The count
  // stops where the 16-bit count would overflow.
  for (int64_t i = 1; i <= INT16_MAX; ++i) {
    int64_t records = 0;
    if ((code = CountRecords(f, PlayerRecordSize, records)) != 0) break;
    if (i > records) break;
    if ((code = ReadRecord(f, i, rec)) != 0) break;
    if (scan.summary.size() < size_t(i)) scan.summary.resize(size_t(i));
    scan.summary[size_t(i) - 1] = {rec.handle.get(), rec.busy.get() == 1, rec.battling == 1};
    count = int16_t(i);
  }
  DosClose(f);
  return code;
}

}  // namespace

PlayerSummaryEntry PlayerSummaryFor(const PlayerScan& scan, int16_t n) {
  if (n < 1 || size_t(n) > scan.summary.size()) return PlayerSummaryEntry{};
  return scan.summary[size_t(n) - 1];
}

void ReadPlayer(int16_t n, PlayerRecord& out) {
  // Read into a scratch record so that a failed read leaves nothing half
  // copied in the caller's record.
  PlayerRecord rec;
  bool opened = false;
  const DosResult code = ReadTraderRecord(n, rec, opened);
  if (!opened && code != DosAccessDenied) StopNotFound(MessageStyle::Plain);
  if (code != 0) StopReadError(MessageStyle::Plain);
  out = rec;
}

namespace {

void WriteRecordOrStop(int16_t n, const PlayerRecord& rec, const PlayerRecord* asRead, PlayerRecord* merged) {
  bool opened = false;
  const DosResult code = WriteTraderRecord(n, rec, asRead, merged, opened);
  if (!opened && code != DosAccessDenied) StopNotFound(MessageStyle::Codes);
  if (code != 0) StopWriteError(code.code, n);
}

}  // namespace

void WritePlayer(int16_t n, const PlayerRecord& player) { WriteRecordOrStop(n, player, nullptr, nullptr); }

void WritePlayerEdits(int16_t n, PlayerRecord& edited, const PlayerRecord& asRead) {
  PlayerRecord merged;
  WriteRecordOrStop(n, edited, &asRead, &merged);
  edited = merged;
}

void ScanPlayers(PlayerScan& scan) {
  const std::string path = TraderPath();
  // A file a node holds denying reads is waited for like any held file
  // instead of being counted as no players.
  const FileState state = FileStateOf(path);
  if (state == FileState::Missing || state == FileState::NotAFile) {
    scan.count = 0;
    return;
  }
  int16_t count = 0;
  bool opened = false;
  const DosResult code = ScanTrader(scan, count, opened);
  if (!opened && code != DosAccessDenied) StopNotFound(MessageStyle::Codes);
  if (code != 0) StopReadError(MessageStyle::Codes);
  scan.count = count;
}
