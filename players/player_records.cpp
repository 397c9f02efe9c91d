#include "players/player_records.h"

#include <cstdint>
#include <string>

#include "common/files.h"
#include "common/gamedir.h"
#include "common/share.h"
#include "text/text.h"
#include "display/console.h"
#include "display/writer.h"
#include "platform/dosfile.h"
#include "platform/exit.h"

PlayerRecord CurrentPlayer{};
PlayerRecord ScanBuffer{};
int16_t PlayerCount = 0;
std::vector<PlayerSummaryEntry> PlayerSummary;

namespace {

constexpr int64_t RecordBytes = PlayerRecordSize;
constexpr int DiskWriteError = 101;  // the run-time's code for a short write (disk full)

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
  ShowLine(style, "TRADER.DAT not found!");
  ShowLine(style, "Halting!");
  Halt(1);
}

[[noreturn]] void StopReadError(MessageStyle style, DosFile& f) {
  ShowLine(style, "An error occurred reading TRADER.DAT!");
  ShowLine(style, "Halting!!!");
  DosClose(f);
  Halt(1);
}

[[noreturn]] void StopWriteError(int code, int16_t n, DosFile& f) {
  WriteLineCodes("An error (" + FormatInt(code) + ") occurred writing TRADER.DAT!");
  WriteLineCodes("Was writing to account " + FormatInt(n) + " Halting!!!");
  DosClose(f);
  Halt(1);
}

// Opens TRADER.DAT with the given share mode, retrying while another node
// holds it (error 5) for up to 10 seconds. Returns 0 or the last DOS error.
int OpenTrader(ShareArgument share, DosFile& f) {
  const std::string path = TraderPath();
  return AccessRetry([&] { return OpenShared(path, share, f); });
}

// Reads record n (from 1) into rec with the access retry. The position is
// set again before every attempt so that a refused read cannot shift it. A
// record that is not whole in the file (past the end, or a trailing partial
// record) is a read failure.
int ReadRecord(DosFile& f, int64_t n, PlayerRecord& rec) {
  if (n < 1) return 100;
  return AccessRetry([&] {
    int code = DosSeek(f, (n - 1) * RecordBytes);
    if (code != 0) return code;
    uint32_t got = 0;
    code = DosRead(f, &rec, PlayerRecordSize, got);
    if (code != 0) return code;
    return got == uint32_t(PlayerRecordSize) ? 0 : 100;
  });
}

}  // namespace

PlayerSummaryEntry PlayerSummaryFor(int16_t n) {
  if (n < 1 || size_t(n) > PlayerSummary.size()) return PlayerSummaryEntry{};
  return PlayerSummary[size_t(n) - 1];
}

void ReadPlayer(int16_t n) {
  DosFile f;
  int code = OpenTrader(ReadDenyWrite, f);
  if (code == 5) StopReadError(MessageStyle::Plain, f);
  if (code != 0) StopNotFound(MessageStyle::Plain);
  // Read into a scratch record so that a failed read leaves nothing half
  // copied in the record the editor shows.
  PlayerRecord rec;
  if (ReadRecord(f, n, rec) != 0) StopReadError(MessageStyle::Plain, f);
  DosClose(f);
  CurrentPlayer = rec;
}

void WritePlayer(int16_t n) {
  DosFile f;
  int code = OpenTrader(WriteDenyAll, f);
  if (code == 5) StopWriteError(code, n, f);
  if (code != 0) StopNotFound(MessageStyle::Codes);
  code = AccessRetry([&] {
    if (n < 1) return 100;
    int c = DosSeek(f, (int64_t(n) - 1) * RecordBytes);
    if (c != 0) return c;
    uint32_t written = 0;
    c = DosWrite(f, &CurrentPlayer, PlayerRecordSize, written);
    if (c != 0) return c;
    return written == uint32_t(PlayerRecordSize) ? 0 : DiskWriteError;
  });
  if (code != 0) StopWriteError(code, n, f);
  // A close that fails may have lost the record on its way to the disk.
  code = DosClose(f);
  if (code != 0) StopWriteError(code, n, f);
}

void ScanPlayers() {
  const std::string path = TraderPath();
  // FileExists opens the file, so a node that holds it denying reads makes
  // it look absent; such a file is waited for like any held file instead of
  // being counted as no players.
  if (!FileExists(path) && !DosNameExists(path)) {
    PlayerCount = 0;
    return;
  }
  DosFile f;
  int code = OpenTrader(ReadDenyNone, f);
  if (code == 5) StopReadError(MessageStyle::Codes, f);
  if (code != 0) StopNotFound(MessageStyle::Codes);

  // Entry i is overwritten when record i is read; entries past the end keep
  // what an earlier, longer scan stored, as the diagnostics expect.
  int16_t count = 0;
  // The end is tested before each read, so an empty file is a file of no
  // players and a trailing partial record is never read. The size is asked
  // again each time: a node may add a player while the scan runs. The count
  // stops where the 16-bit PlayerCount would overflow.
  for (int64_t i = 1; i <= INT16_MAX; ++i) {
    int64_t size = 0;
    if (DosFileSize(f, size) != 0) StopReadError(MessageStyle::Codes, f);
    if ((i - 1) >= size / RecordBytes) break;
    if (ReadRecord(f, i, ScanBuffer) != 0) StopReadError(MessageStyle::Codes, f);
    if (PlayerSummary.size() < size_t(i)) PlayerSummary.resize(size_t(i));
    PlayerSummary[size_t(i) - 1] = {ScanBuffer.handle.get(), ScanBuffer.busy.get() == 1, ScanBuffer.battling == 1};
    count = int16_t(i);
  }
  DosClose(f);
  PlayerCount = count;
}
