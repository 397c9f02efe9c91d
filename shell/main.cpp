#include <cstdio>

#include "common/retry.h"
#include "display/console.h"
#include "forms/heldfilewait.h"
#include "platform/command_line.h"
#include "platform/exit.h"
#include "platform/program.h"
#include "shell/mainmenu.h"

namespace {

const char Usage[] =
    "Usage: V2CFG [--cp437] [GAMEDIR]\n"
    "The full-screen configuration editor of the game in GAMEDIR. Without\n"
    "GAMEDIR: the directory of the path V2CFG was started by (./V2CFG,\n"
    "/bbs/vale/V2CFG, or a link to it placed there), or the current directory\n"
    "when it was found through PATH. Needs a terminal of at least 80 x 25;\n"
    "Q or Escape in the main menu saves and quits.\n"
    "\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the version and exit\n"
    "  --cp437      send raw CP437 characters (BBS terminal programs)\n";

}  // namespace

int main(int argc, char** argv) {
  CommandLine line;
  const int answered = BeginProgram("V2CFG", Usage, 1, argc, argv, line);
  if (answered >= 0) return answered;
  const std::string gameDir = line.operands.empty() ? std::string() : line.operands[0];
  if (!line.operands.empty()) {
    const std::string why = CheckGameDirectory(gameDir);
    if (!why.empty()) {
      std::fprintf(stderr, "V2CFG: %s\n", why.c_str());
      return 1;
    }
  }
  // A full-screen program on a pipe or a file would only write garbage.
  if (!StandardStreamsAreTerminals()) {
    std::fprintf(stderr, "V2CFG: standard input and output must be a terminal\n");
    return 1;
  }
  // Nor on a terminal that cannot place the cursor: a stream of escapes.
  std::string refusal = TerminalRefusal();
  if (!refusal.empty()) {
    std::fprintf(stderr, "V2CFG: %s\n", refusal.c_str());
    return 1;
  }
  CommandLineConsole.cp437 = line.cp437;
  StartTerminalConsole();
  SetSaveWait(HeldFileWait);
  // The records V2CFG works on, alive until it ends.
  ConfigRecords records;
  StartConfigProgram(ProgramDirectory(gameDir, argc > 0 ? argv[0] : ""), records);
  MainMenu(records);
}
