#include <cstdio>
#include <cstring>

#include "display/console.h"
#include "shell/mainmenu.h"
#include "shell/program.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--cp437") == 0) ConsoleUseCp437();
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
  StartTerminalConsole();
  StartConfigProgram(ProgramDir());
  MainMenu();
}
