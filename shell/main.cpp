#include <cstdio>

#include "display/console.h"
#include "platform/program.h"
#include "shell/mainmenu.h"

int main() {
  // A full-screen program on a pipe or a file would only write garbage.
  if (!StandardStreamsAreTerminals()) {
    std::fprintf(stderr, "V2CFG: standard input and output must be a terminal\n");
    return 1;
  }
  StartTerminalConsole();
  StartConfigProgram(ProgramDir());
  MainMenu();
}
