#include "clearon/offline_reset.h"
#include "common/streamprogram.h"
#include "platform/command_line.h"
#include "platform/exit.h"

namespace {

const char Usage[] =
    "Usage: CLEARON [--cp437]\n"
    "Marks every player of TRADER.DAT in the current directory as offline and\n"
    "not busy, and deletes UPDATE.TMP. Run it in the game directory after a node\n"
    "has crashed.\n"
    "\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the version and exit\n"
    "  --cp437      send raw CP437 characters (BBS terminal programs)\n";

}  // namespace

// CLEARON: works on TRADER.DAT and UPDATE.TMP of the current directory.
int main(int argc, char** argv) {
  CommandLine line;
  // Any argument but the options is refused before anything is touched: the
  // reset rewrites the player file that running nodes use.
  const int answered = BeginProgram("CLEARON", Usage, 0, argc, argv, line);
  if (answered >= 0) return answered;
  StartStreamProgram(line.cp437);
  Halt(ClearPlayersOffline());
}
