#include "players/diagnostics.h"

#include <string>

#include "common/gamedir.h"
#include "common/recordfile.h"
#include "common/retry.h"
#include "common/sharemode.h"
#include "display/chooser.h"
#include "display/console.h"
#include "display/writer.h"
#include "platform/doserrors.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "players/player_records.h"
#include "text/text.h"

namespace {

[[noreturn]] void StopReadError(DosFile& f) {
  DosClose(f);
  HaltWithLines({"An error occurred reading UPDATE.TMP!", "Halting!!!"});
}

// Reads record i (from 1) with the access retry.
DosResult ReadUpdateRecord(DosFile& f, int64_t i, UpdateRecord& rec) {
  return AccessRetry([&] { return ReadRecordAt(f, i, &rec, UpdateRecordSize); });
}

}  // namespace

void ShowDiagnostics() {
  WriteLineCodes("`c");
  const std::string path = GameFile("UPDATE.TMP");
  DosFile f;
  DosResult code = AccessRetry([&] { return OpenShared(path, ReadDenyNone, f); });
  // Still refused after the ten seconds: every read would fail.
  if (code == DosAccessDenied) StopReadError(f);
  if (code != 0) return;  // no players on now: back to the menu, no message

  PlayerScan scan;
  ScanPlayers(scan);
  // The records are counted before each read: an empty file lists nothing,
  // a node that adds a player meanwhile is seen, and a record a node is
  // still writing at the end (a partial one) is not taken for a failure.
  for (int64_t i = 1;; ++i) {
    int64_t records = 0;
    if (CountRecords(f, UpdateRecordSize, records) != 0) StopReadError(f);
    if (i > records) break;
    UpdateRecord rec{};
    if (ReadUpdateRecord(f, i, rec) != 0) StopReadError(f);
    // Records beyond the players of the scan just made belong to nobody.
    PlayerSummaryEntry who;
    if (i <= scan.count) who = PlayerSummaryFor(scan, int16_t(i));
    WriteCodes(" `0 " + who.handle + "`2: X:`0" + FormatCommas(rec.x) + "`2 Y:`0" + FormatCommas(rec.y));
    if (who.battling) WriteCodes(" `4BATTLE");
    if (who.busy) WriteCodes(" `4BUSY");
    WriteLineCodes("");
  }
  DosClose(f);
  WriteLineCodes("  Diagnostics finished, everything looks good.");
  MorePause();
}
