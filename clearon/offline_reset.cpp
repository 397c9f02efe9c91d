#include "clearon/offline_reset.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/files.h"
#include "common/recordfile.h"
#include "common/retry.h"
#include "display/writer.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "players/player_records.h"
#include "text/text.h"

namespace {

// Records move in chunks of this many; it is also the number of dots per
// write, which stays within the 255 characters of one WriteCodes.
constexpr int64_t ChunkRecords = 255;
PlayerRecord Chunk[ChunkRecords];

// The new player file while it is built, removed on every failure so that a
// run that gives up leaves nothing behind.
DosFile Scratch;
std::string ScratchPath;

[[noreturn]] void Fail(const DosResult& rc) {
  if (DosIsOpen(Scratch)) DosClose(Scratch);
  if (!ScratchPath.empty()) DosDelete(ScratchPath);
  RuntimeError(rc);
}

void Check(const DosResult& rc) {
  if (rc != 0) Fail(rc);
}

}  // namespace

int ClearPlayersOffline() {
  WriteLineCodes("");
  WriteLineCodes("VALE2: Far Reach util to set all players to OFFLINE and not");
  WriteLineCodes("busy.");
  WriteLineCodes("");
  // A player file that a node holds against reading is there all the same
  // and is waited for below.
  if (FileStateOf("TRADER.DAT") == FileState::Missing) {
    WriteLineCodes("No trader.dat file, aborting.");
    WriteCodes("`7");
    return 0;
  }
  WriteCodes("Working...");

  // TRADER.DAT is held denying all from the first read until the new file
  // has replaced it, and it is read only once no other program has it
  // open. A node that wants to write a player meanwhile waits the moment
  // of the copy in its access retry, instead of writing to the old file and
  // losing its change; a second CLEARON waits for the first the same way,
  // saying so. (A compatibility open would not do: dosemu2 lets a node's
  // compatibility open in beside it.)
  DosFile players;
  Check(AccessRetry([&] { return DosOpen("TRADER.DAT", DosReadWriteDenyAll, players); }));
  // The new player file is built under a name of its own, created
  // exclusively beside TRADER.DAT (the TEMP.DAT of old): no other run can
  // take or truncate it, and no planted link can redirect it.
  Check(DosCreateTemp("TRADER.DAT", Scratch));
  ScratchPath = Scratch.path;
  DosFile& temp = Scratch;
  int64_t records = 0;
  Check(CountRecords(players, PlayerRecordSize, records));

  // Whole records only: a trailing partial record is not copied.
  for (int64_t first = 1; first <= records;) {
    const uint32_t n = uint32_t(std::min(records - first + 1, ChunkRecords));
    Check(ReadRecordAt(players, first, Chunk, PlayerRecordSize, n));
    for (uint32_t i = 0; i < n; ++i) {
      Chunk[i].onNow = 0;
      Chunk[i].battling = 0;
      Chunk[i].busy.set(0);
    }
    Check(WriteRecordAt(temp, first, Chunk, PlayerRecordSize, n));
    WriteCodes(std::string(n, '.'));
    first += n;
  }
  DosResult rc = DosFlush(temp);
  const DosResult closed = DosClose(temp);
  Check(rc != 0 ? rc : closed);
  // A node's open that is just probing meets our swap too; the retry rides
  // out that moment as it does for any open.
  Check(AccessRetry([&] { return DosRenameOver(ScratchPath, "TRADER.DAT", &players); }));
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
    WriteLineCodes("Done!  I've also deleted the " + (another ? FileNameOfPath(positions) : std::string("UPDATE.TMP")) +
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
