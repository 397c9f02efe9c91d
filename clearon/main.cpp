#include "clearon/offline_reset.h"
#include "common/gamedir.h"
#include "common/share.h"
#include "display/console.h"
#include "platform/exit.h"

// CLEARON: works on TRADER.DAT and UPDATE.TMP of the current directory.
int main() {
  CurrentProgram = ProgramKind::OfflineReset;
  SetProgramName("CLEARON");
  GameDir.clear();
  StartStreamConsole();
  SetWaitNotice(WriteWaitNotice);
  Halt(ClearPlayersOffline());
}
