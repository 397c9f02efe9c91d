#include "common/gamedir.h"
#include "common/share.h"
#include "display/console.h"
#include "modinst/module_installer.h"
#include "platform/exit.h"

// MODINST: every file it uses lies in the current directory.
int main(int argc, char** argv) {
  CurrentProgram = ProgramKind::ModuleInstaller;
  SetProgramName("MODINST");
  GameDir.clear();
  StartStreamConsole();
  SetWaitNotice(WriteWaitNotice);
  Halt(RunModuleInstaller(argc - 1, argv + 1));
}
