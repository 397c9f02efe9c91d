#include "modinst/module_installer.h"

#include "common/files.h"
#include "common/gamedir.h"
#include "common/retry.h"
#include "common/updateguard.h"
#include "text/text.h"
#include "display/writer.h"
#include "modinst/module_list.h"
#include "modinst/module_script.h"
#include "platform/dosfile.h"
#include "platform/exit.h"

namespace {

constexpr const char* ModuleList = "3rdparty.dat";

}  // namespace

ModuleFiles ModuleFilesFor(std::string_view argument) {
  ModuleFiles files;
  files.script = std::string(argument);
  if (UpperText(argument).find(".RUD") == std::string::npos) files.script += ".rud";
  files.data = ModuleFileName(files.script, "dat");
  files.backup = ModuleFileName(files.script, "sav");
  return files;
}

void InstallModule(std::string_view script, std::string_view dataFile) {
  WriteLineCodes("  Installing RUD.");
  WriteLineCodes("");
  const std::string name = RunModuleScript(script, dataFile, ScriptMode::Install);
  WriteLineCodes("");
  // A module without a name gets no line: it could never be found again.
  if (!VisibleModuleName(name).empty() && FindLineContaining(name, ModuleList) == 0) {
    WriteLineCodes("  `2Adding RUD name to the text file `03rdparty.dat`2...");
    // A list line that cannot be added is no silent loss: the screens are
    // installed, the sysop is told, and the run fails.
    const DosResult rc = AppendModuleLine("  `0" + name, ModuleList);
    if (rc != 0) RuntimeErrorExit(rc, 1);
  }
  WriteLineCodes("  `2RUD " + name + " `2has been installed.");
  WriteLineCodes("");
  WriteLineCodes("  `2Type `0MODINST " + std::string(script) + "`2 to uninstall at any time.");
}

void UninstallModule(std::string_view script, std::string_view backupFile) {
  WriteLineCodes("  `2Found " + std::string(backupFile) + "...This means RUD is installed.  Uninstalling it.");
  WriteLineCodes("  `2Replacing changed screens from backup made at install...");
  const std::string name = RunModuleScript(script, backupFile, ScriptMode::Uninstall);
  const int32_t line = FindLineContaining(name, ModuleList);
  if (line > 0) {
    WriteLineCodes("  `2Removing name from 3rdparty.dat, a text file...");
    DeleteLine(line, ModuleList);
  }
  WriteLineCodes("  `2RUD " + name + " `2has been `4removed`2.");
  // The backup goes last: while it is there, the module counts as installed
  // and a run after a crash uninstalls again.
  const std::string backup(backupFile);
  const DosResult rc = AccessRetry([&] { return DosDelete(backup); });
  if (rc != 0 && rc != DosFileNotFound) RuntimeErrorExit(rc, 1);
}

int RunModuleInstaller(int argCount, const char* const* args) {
  WriteLineCodes("");
  WriteLineCodes("  `0RUD`2 install`0/`2uninstall utility for `0VALE2`2 by Ewan K. Tolkmann.  `%V1.00");
  WriteLineCodes("");
  if (argCount != 1) {
    WriteLineCodes("  `2Usage:  `0MODINST CRAP.RUD");
    WriteLineCodes("");
    WriteLineCodes("  `2If RUD has already been installed, it will be automatically uninstalled.");
    WriteLineCodes("");
    return 2;
  }
  const ModuleFiles files = ModuleFilesFor(args[0]);
  if (FileStateOf(files.script) != FileState::Present) {
    WriteLineCodes("  `bError:  `4Cannot find " + files.script + ".");
    WriteLineCodes("");
    WriteCodes("`7");
    return 1;
  }
  // A script whose name ends in "sav" or "dat" is its own backup or data
  // file: its lines would be read as screens, and the uninstall that its
  // presence as a backup triggers would delete it. Nothing is touched.
  const char* self = DosSameFile(files.script, files.backup) ? "backup"
                     : DosSameFile(files.script, files.data) ? "data"
                                                             : nullptr;
  if (self) {
    WriteLineCodes("  `bError:  `4" + files.script + " would be its own " + self +
                   " file.  Rename it to end in .rud.");
    WriteLineCodes("");
    WriteCodes("`7");
    return 1;
  }
  // The whole run, from the choice between install and uninstall to the
  // module list, holds the world's update lock: a second MODINST (or the
  // world map editor) waits for it, saying so.
  UpdateGuard guard(GameFile("WORLD.DAT"));
  if (FileStateOf(files.backup) == FileState::Present) {
    UninstallModule(files.script, files.backup);
    return 0;
  }
  InstallModule(files.script, files.data);
  WriteCodes("`7");
  return 0;
}
