#pragma once
#include <string>
#include <string_view>

// The MODINST program: installs a module named on the command line, or
// uninstalls it when its backup file shows that it is installed.

struct ModuleFiles {
  std::string script;  // the argument, with ".rud" appended unless it holds it
  std::string data;    // the module's screens
  std::string backup;  // the screens an install replaced; present = installed
};

// ".rud" is found in any letter case, so CRAP, CRAP.rud and CRAP.RUD all
// name a script next to CRAP.dat and CRAP.sav (the last with the script
// CRAP.RUD, found on disk in whatever case it has).
ModuleFiles ModuleFilesFor(std::string_view argument);

void InstallModule(std::string_view script, std::string_view dataFile);
void UninstallModule(std::string_view script, std::string_view backupFile);

// The whole run after console start-up: the banner, the command line and
// the install or uninstall. `args` excludes the program name. Returns the
// exit code: 0 done, 1 no such script or a script that would be its own
// backup or data file, 2 a usage error.
int RunModuleInstaller(int argCount, const char* const* args);
