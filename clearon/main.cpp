#include "clearon/offline_reset.h"
#include "common/gamedir.h"
#include "common/share.h"
#include "display/console.h"
#include "platform/command_line.h"
#include "platform/exit.h"
#include "platform/program.h"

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
  PrepareStandardDescriptors();
  SetProgramName("CLEARON");
  const CommandLine line = ParseCommandLine(argc - 1, argv + 1);
  // Any argument but the options is refused before anything is touched: the
  // reset rewrites the player file that running nodes use.
  const int answered = AnswerCommandLine(line, "CLEARON", Usage, 0);
  if (answered >= 0) return answered;
  GameDir.clear();
  CommandLineConsole.cp437 = line.cp437;
  StartStreamConsole();
  SetWaitNotice(WriteWaitNotice);
  Halt(ClearPlayersOffline());
}
