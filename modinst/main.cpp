#include <string>
#include <vector>

#include "common/streamprogram.h"
#include "modinst/module_installer.h"
#include "platform/command_line.h"
#include "platform/exit.h"

namespace {

const char Usage[] =
    "Usage: MODINST [--cp437] SCRIPT[.rud]\n"
    "Installs the module of SCRIPT.rud and SCRIPT.dat into MAP.DAT and WORLD.DAT\n"
    "of the current directory; run again, it uninstalls it.\n"
    "\n"
    "  -h, --help   print this help and exit\n"
    "  --version    print the version and exit\n"
    "  --cp437      send raw CP437 characters (BBS terminal programs)\n";

}  // namespace

// MODINST: every file it uses lies in the current directory.
int main(int argc, char** argv) {
  CommandLine line;
  // More than one script is left to the installer, which shows its usage.
  const int answered = BeginProgram("MODINST", Usage, size_t(argc), argc, argv, line);
  if (answered >= 0) return answered;
  StartStreamProgram(line.cp437);
  std::vector<const char*> operands;
  for (const std::string& s : line.operands) operands.push_back(s.c_str());
  Halt(RunModuleInstaller(int(operands.size()), operands.data()));
}
