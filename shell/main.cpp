#include <cstdio>

#include "common/share.h"
#include "display/console.h"
#include "platform/exit.h"
#include "shell/mainmenu.h"
#include "shell/program.h"

int main() {
  SetProgramName("V2CFG");
  // A full-screen program on a pipe or a file would only write garbage.
  if (!StandardStreamsAreTerminals()) {
    std::fprintf(stderr, "V2CFG: standard input and output must be a terminal\n");
    return 1;
  }
  StartTerminalConsole();
  SetSaveWait(SaveWaitKind::UntilFreeOrEscape);
  StartConfigProgram(ProgramDir());
  MainMenu();
}
