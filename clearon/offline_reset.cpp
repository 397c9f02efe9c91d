#include "clearon/offline_reset.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/files.h"
#include "common/share.h"
#include "display/writer.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "players/player_records.h"

namespace {

constexpr int DiskReadError = 100;
constexpr int DiskWriteError = 101;

// Records move in chunks of this many; it is also the number of dots per
// write, which stays within the 255 characters of one WriteCodes.
constexpr int64_t ChunkRecords = 255;
PlayerRecord Chunk[ChunkRecords];

void ReadWhole(DosFile& f, void* buffer, uint32_t count) {
  uint8_t* at = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    uint32_t got = 0;
    int rc = DosRead(f, at, count, got);
    if (rc == 0 && got == 0) rc = DiskReadError;
    if (rc != 0) RuntimeError(rc);
    at += got;
    count -= got;
  }
}

void WriteWhole(DosFile& f, const void* buffer, uint32_t count) {
  uint32_t written = 0;
  int rc = DosWrite(f, buffer, count, written);
  if (rc == 0 && written != count) rc = DiskWriteError;
  if (rc != 0) RuntimeError(rc);
}

void Check(int rc) {
  if (rc != 0) RuntimeError(rc);
}

}  // namespace

int ClearPlayersOffline() {
  WriteLineCodes("");
  WriteLineCodes("VALE2: Far Reach util to set all players to OFFLINE and not");
  WriteLineCodes("busy.");
  WriteLineCodes("");
  // A node that holds the player file against reading makes FileExists
  // false; the file is there all the same and is waited for below.
  if (!FileExists("TRADER.DAT") && !DosNameExists("TRADER.DAT")) {
    WriteLineCodes("No trader.dat file, aborting.");
    WriteCodes("`7");
    return 0;
  }
  WriteCodes("Working...");

  DosFile temp;
  Check(DosCreate("TEMP.DAT", temp));
  // TRADER.DAT is held under the markers of a create from the first read
  // until TEMP.DAT has replaced it. A node that wants to write a player
  // meanwhile waits the moment of the copy in its access retry, instead of
  // writing to the old file and losing its change.
  DosFile players;
  Check(AccessRetry([&] { return DosOpen("TRADER.DAT", DosReadWriteCompat, players); }));
  int64_t size = 0;
  Check(DosFileSize(players, size));

  // Whole records only: a trailing partial record is not copied.
  for (int64_t left = size / PlayerRecordSize; left > 0;) {
    const int64_t n = std::min(left, ChunkRecords);
    const uint32_t bytes = uint32_t(n * PlayerRecordSize);
    ReadWhole(players, Chunk, bytes);
    for (int64_t i = 0; i < n; ++i) {
      Chunk[i].onNow = 0;
      Chunk[i].battling = 0;
      Chunk[i].busy.set(0);
    }
    WriteWhole(temp, Chunk, bytes);
    WriteCodes(std::string(size_t(n), '.'));
    left -= n;
  }
  int rc = DosFlush(temp);
  const int closed = DosClose(temp);
  Check(rc != 0 ? rc : closed);
  Check(DosRenameOver("TEMP.DAT", "TRADER.DAT", &players));
  DosClose(players);

  // Tell the truth when UPDATE.TMP stays (a node holds it, or the name is
  // not a plain file): the positions of the players on now are then still
  // there.
  rc = DosDelete("update.tmp");
  if (rc == 0 || rc == 2 || rc == 3) {
    WriteLineCodes("Done!  I've also deleted the UPDATE.TMP file.");
  } else {
    WriteLineCodes("Done!  Players cleared, but UPDATE.TMP is still there.");
  }
  WriteLineCodes("");
  WriteCodes("`7");
  return 0;
}
