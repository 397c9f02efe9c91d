#include "common/gamedir.h"
#include "display/console.h"
#include "modinst/module_installer.h"
#include "platform/exit.h"

// MODINST: every file it uses lies in the current directory.
int main(int argc, char** argv) {
  GameDir.clear();
  StartStreamConsole();
  Halt(RunModuleInstaller(argc - 1, argv + 1));
}
