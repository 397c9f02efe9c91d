#include "clearon/offline_reset.h"
#include "common/gamedir.h"
#include "display/console.h"
#include "platform/exit.h"

// CLEARON: works on TRADER.DAT and UPDATE.TMP of the current directory.
int main() {
  GameDir.clear();
  StartStreamConsole();
  Halt(ClearPlayersOffline());
}
