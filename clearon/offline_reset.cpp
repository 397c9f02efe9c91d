#include "clearon/offline_reset.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include <unistd.h>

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

// The scratch file of the run, removed on every failure so that a run that
// gives up leaves nothing behind.
std::string ScratchPath;

[[noreturn]] void Fail(int rc) {
  if (!ScratchPath.empty()) unlink(ScratchPath.c_str());
  RuntimeError(rc);
}

void Check(int rc) {
  if (rc != 0) Fail(rc);
}

void ReadWhole(DosFile& f, void* buffer, uint32_t count) {
  uint8_t* at = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    uint32_t got = 0;
    int rc = DosRead(f, at, count, got);
    if (rc == 0 && got == 0) rc = DiskReadError;
    Check(rc);
    at += got;
    count -= got;
  }
}

void WriteWhole(DosFile& f, const void* buffer, uint32_t count) {
  uint32_t written = 0;
  int rc = DosWrite(f, buffer, count, written);
  if (rc == 0 && written != count) rc = DiskWriteError;
  Check(rc);
}

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int ClearPlayersOffline() {
  WriteLineCodes("");
  WriteLineCodes("VALE2: Far Reach util to set all players to OFFLINE and not");
  WriteLineCodes("busy.");
  WriteLineCodes("");
  // A node that holds the player file against reading makes FileExists
  // false; the file is there all the same and is waited for below.
  if (!FileExists("TRADER.DAT") && !DosNameTaken("TRADER.DAT")) {
    WriteLineCodes("No trader.dat file, aborting.");
    WriteCodes("`7");
    return 0;
  }
  WriteCodes("Working...");

  // TRADER.DAT is held under the markers of a create from the first read
  // until the new file has replaced it. A node that wants to write a player
  // meanwhile waits the moment of the copy in its access retry, instead of
  // writing to the old file and losing its change; a second CLEARON waits
  // for the first the same way, saying so.
  DosFile players;
  Check(AccessRetry([&] { return DosOpen("TRADER.DAT", DosReadWriteCompat, players); }));
  // The new player file is built under a name of its own, created
  // exclusively beside TRADER.DAT (the TEMP.DAT of old): no other run can
  // take or truncate it, and no planted link can redirect it.
  DosFile temp;
  Check(DosCreateTemp("TRADER.DAT", temp));
  ScratchPath = temp.path;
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
  Check(DosRenameOver(ScratchPath, "TRADER.DAT", &players));
  ScratchPath.clear();
  DosClose(players);

  // Tell the truth when UPDATE.TMP stays (a node holds it, or the name is
  // not a plain file): the positions of the players on now are then still
  // there. The message names the file really deleted, in its letter case
  // on disk; a link of that name is deleted itself, never followed.
  const std::string positions = ResolveName("UPDATE.TMP");
  rc = DosDelete(positions);
  if (rc == 0) {
    // In DOS terms it is UPDATE.TMP; only when another spelling of the name
    // stays behind does the line say which of them went.
    const bool another = DosNameTaken("UPDATE.TMP");
    WriteLineCodes("Done!  I've also deleted the " + (another ? BaseName(positions) : std::string("UPDATE.TMP")) +
                   " file.");
  } else if (rc == 2 || rc == 3) {
    WriteLineCodes("Done!  I've also deleted the UPDATE.TMP file.");
  } else {
    WriteLineCodes("Done!  Players cleared, but UPDATE.TMP is still there.");
  }
  WriteLineCodes("");
  WriteCodes("`7");
  return 0;
}
