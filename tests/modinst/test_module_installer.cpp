/*
 * Checks the installer from outside: the file names made from its argument, InstallModule and
 * UninstallModule called directly, and RunModuleInstaller as the whole program. Results are read
 * from the files left in the test directory, chiefly MAP.DAT, the module list 3rdparty.dat and the
 * backup. The backup carries the state from run to run: an install creates it, and while it exists
 * RunModuleInstaller uninstalls and removes it. The fixture puts block 100 on record 12, so a
 * replaced screen shows at index 11 of the screen names.
 */
#include <string>

#include "modinst/module_installer.h"
#include "platform/clock.h"
#include "tests/modinst/module_fixture.h"

namespace programtest {
namespace {

class ModuleInstallerTest : public ModuleDirTest {};

TEST(ModuleFilesTest, ScriptDataAndBackupNames) {
  struct Case {
    const char* argument;
    const char* script;
    const char* data;
    const char* backup;
  };
  // An ending .rud is recognised in any letter case and swapped for a lower-case .dat or .sav,
  // while the script keeps the spelling typed. Any other ending counts as part of the name: a.b
  // becomes a.b.rud, not a.rud.
  const Case cases[] = {
      {"CRAP", "CRAP.rud", "CRAP.dat", "CRAP.sav"},
      {"CRAP.rud", "CRAP.rud", "CRAP.dat", "CRAP.sav"},
      {"CRAP.RUD", "CRAP.RUD", "CRAP.dat", "CRAP.sav"},
      {"crap.Rud", "crap.Rud", "crap.dat", "crap.sav"},
      {"a.b", "a.b.rud", "a.b.dat", "a.b.sav"},
  };
  for (const Case& c : cases) {
    const ModuleFiles f = ModuleFilesFor(c.argument);
    EXPECT_EQ(f.script, c.script) << c.argument;
    EXPECT_EQ(f.data, c.data) << c.argument;
    EXPECT_EQ(f.backup, c.backup) << c.argument;
  }
}

// Tower is also the tail of Glass Tower, so a substring search would take the module as listed at
// install and remove the wrong line at uninstall.
TEST_F(ModuleInstallerTest, ModuleNamedInsideAnotherModulesNameGetsItsOwnLine) {
  WriteText("3rdparty.dat", "  `0Glass Tower\r\n");
  WriteText("TOWER.rud", "IGMNAME: Tower\r\n");
  InstallModule("TOWER.rud", "TOWER.dat");
  EXPECT_EQ(ReadText("3rdparty.dat"), "  `0Glass Tower\r\n  `0Tower\r\n");
  InstallModule("TOWER.rud", "TOWER.dat");  // listed already: no second line
  EXPECT_EQ(ReadText("3rdparty.dat"), "  `0Glass Tower\r\n  `0Tower\r\n");
  UninstallModule("TOWER.rud", "TOWER.sav");
  EXPECT_EQ(ReadText("3rdparty.dat"), "  `0Glass Tower\r\n");
  EXPECT_FALSE(PathExists("TOWER.sav"));
}

TEST_F(ModuleInstallerTest, ModuleListInAnotherLetterCaseKeepsItsName) {
  WriteText("3RDPARTY.DAT", "  `0Other\r\n");
  WriteText("TOWER.rud", "IGMNAME: Tower\r\n");
  InstallModule("TOWER.rud", "TOWER.dat");
  EXPECT_EQ(ReadText("3RDPARTY.DAT"), "  `0Other\r\n  `0Tower\r\n");
  UninstallModule("TOWER.rud", "TOWER.sav");
  EXPECT_EQ(ReadText("3RDPARTY.DAT"), "  `0Other\r\n");
  // 3RDPARTY.DAT still exists here with one line left, so this check needs PathExists to match
  // letter case exactly.
  EXPECT_FALSE(PathExists("3rdparty.dat"));
}

TEST_F(ModuleInstallerTest, ModuleWithoutNameAddsAndRemovesNoLine) {
  WriteText("CRAP.rud", "REPLACESCREEN: 100 1\r\n");
  InstallModule("CRAP.rud", "CRAP.dat");
  EXPECT_FALSE(PathExists("3rdparty.dat"));
  // Once colour codes and spaces are dropped, both lines are as empty as the missing name; an
  // uninstall that matched them would delete one.
  WriteText("3rdparty.dat", "\r\n  `0\r\n");
  UninstallModule("CRAP.rud", "CRAP.sav");
  EXPECT_EQ(ReadText("3rdparty.dat"), "\r\n  `0\r\n");
}

TEST_F(ModuleInstallerTest, ProgramRunsAndExitCodes) {
  WriteText("CRAP.RUD", "IGMNAME: Crap\r\nREPLACESCREEN: 100 1\r\n");
  const Bytes map = ReadBytes("MAP.DAT");
  struct Case {
    std::vector<const char*> args;
    int code;
  };
  // The arguments exclude the program name: none or two give exit code 2, one that names no script
  // gives 1. None of them may touch the map or leave a backup, since a backup would turn the next
  // run into an uninstall.
  const Case usage[] = {{{}, 2}, {{"CRAP", "EXTRA"}, 2}, {{"NOSUCH"}, 1}};
  for (const Case& c : usage) {
    EXPECT_EQ(RunModuleInstaller(int(c.args.size()), c.args.data()), c.code);
    EXPECT_EQ(ReadBytes("MAP.DAT"), map);
    EXPECT_FALSE(PathExists("CRAP.sav"));
  }
  const char* args[] = {"CRAP.RUD"};
  EXPECT_EQ(RunModuleInstaller(1, args), 0);  // script CRAP.RUD, data CRAP.dat
  EXPECT_EQ(ScreenNames("MAP.DAT")[11], "Module 1");
  EXPECT_TRUE(PathExists("CRAP.sav"));
  EXPECT_EQ(RunModuleInstaller(1, args), 0);  // the backup is there: uninstall
  // The whole file can match byte for byte because block 100 already had a record: the screen was
  // replaced in place, and no record was appended that would outlast the uninstall.
  EXPECT_EQ(ReadBytes("MAP.DAT"), map);
  EXPECT_FALSE(PathExists("CRAP.sav"));
  EXPECT_FALSE(PathExists("3rdparty.dat"));
}

// A list line that cannot be removed (or added) is no success: reported,
// exit code 1, and at an uninstall the backup stays, so the module still
// counts as installed and the next run tries again.
using ModuleInstallerDeathTest = ModuleInstallerTest;

TEST_F(ModuleInstallerDeathTest, ModuleListThatCannotBeChangedFailsTheRun) {
  WriteText("CRAP.rud", "IGMNAME: Crap\r\nREPLACESCREEN: 100 1\r\n");
  WriteText("3rdparty.dat", "  `0Other\r\n");
  // Anchored at both ends, so the child's error output must be these two lines and nothing else.
  const std::string held = "^Runtime error 5\n3rdparty.dat is held by another program \\(DOS error 5, access denied\\)\n$";
  {
    Holder node("3rdparty.dat", DosWriteDenyAll);
    ASSERT_TRUE(node.Held());
    // The statement runs in a child process: its clock change ends with it, but its file changes
    // stay on disk for the checks below. The outer parentheses keep the commas of the clock's
    // initializer from splitting the macro's arguments.
    EXPECT_EXIT((UseVirtualClock({2026, 5, 21, 12, 0, 0, 0}), InstallModule("CRAP.rud", "CRAP.dat")),
                ::testing::ExitedWithCode(1), held);
  }
  EXPECT_EQ(ReadText("3rdparty.dat"), "  `0Other\r\n");
  ASSERT_TRUE(PathExists("CRAP.sav"));  // the screens went in: an uninstall puts them back
  // Called directly because RunModuleInstaller would find CRAP.sav and uninstall instead.
  InstallModule("CRAP.rud", "CRAP.dat");
  EXPECT_EQ(ReadText("3rdparty.dat"), "  `0Other\r\n  `0Crap\r\n");
  const Bytes backup = ReadBytes("CRAP.sav");
  {
    // Even a reader that denies nothing to others is enough to make the removal of a line fail.
    Holder node("3rdparty.dat", DosReadDenyNone);
    ASSERT_TRUE(node.Held());
    EXPECT_EXIT((UseVirtualClock({2026, 5, 21, 12, 0, 0, 0}), UninstallModule("CRAP.rud", "CRAP.sav")),
                ::testing::ExitedWithCode(1), held);
  }
  EXPECT_EQ(ReadText("3rdparty.dat"), "  `0Other\r\n  `0Crap\r\n");
  EXPECT_EQ(ReadBytes("CRAP.sav"), backup);
  UninstallModule("CRAP.rud", "CRAP.sav");
  EXPECT_EQ(ReadText("3rdparty.dat"), "  `0Other\r\n");
  EXPECT_FALSE(PathExists("CRAP.sav"));
}

// A script whose backup or data file name is its own name: without the
// check, x.rud.sav takes the uninstall path, puts its own bytes back as a
// screen, removes the module's line and deletes the script; y.rud.dat would
// install its own bytes as a screen.
TEST_F(ModuleInstallerTest, ScriptThatWouldBeItsOwnBackupOrDataFileIsRefused) {
  struct Case {
    const char* argument;
    const char* onDisk;
    const char* shown;
  };
  const Case cases[] = {
      {"x.rud.sav", "x.rud.sav", "  Error:  x.rud.sav would be its own backup file.  Rename it to end in .rud."},
      {"X.RUD.SAV", "x.rud.sav", "  Error:  X.RUD.SAV would be its own backup file.  Rename it to end in .rud."},
      {"crap.rudsav", "crap.rudsav", "  Error:  crap.rudsav would be its own backup file.  Rename it to end in .rud."},
      {"y.rud.dat", "y.rud.dat", "  Error:  y.rud.dat would be its own data file.  Rename it to end in .rud."},
  };
  // Longer than a screen record, so it could be taken for one.
  const std::string script = "IGMNAME: Crap\r\nREPLACESCREEN: 100 1\r\n" + std::string(MapScreenSize, ';') + "\r\n";
  for (const Case& c : cases) {
    // Every round starts from a fresh game, list and console, so a change made by one case cannot
    // hide in the next and the message lands on the same row each time.
    MakeGame({{100, 12}});
    WriteText("3rdparty.dat", "  `0Crap\r\n");
    WriteText(c.onDisk, script);
    const Bytes map = ReadBytes("MAP.DAT");
    const Bytes world = ReadBytes("WORLD.DAT");
    StartHeadlessConsole();
    const char* args[] = {c.argument};
    EXPECT_EQ(RunModuleInstaller(1, args), 1) << c.argument;
    EXPECT_EQ(ScreenLines()[3], c.shown) << ScreenDump();
    // Compared outside the macro so that a failure does not print the script, which is longer than
    // a screen record.
    EXPECT_TRUE(ReadText(c.onDisk) == script) << "script changed: " << c.argument;
    EXPECT_EQ(ReadBytes("MAP.DAT"), map) << c.argument;
    EXPECT_EQ(ReadBytes("WORLD.DAT"), world) << c.argument;
    EXPECT_EQ(ReadText("3rdparty.dat"), "  `0Crap\r\n") << c.argument;
    // Only the y.rud.dat case could leave this file; in the others the backup name is the script
    // itself, which the comparison above covers.
    EXPECT_FALSE(PathExists("y.rud.sav")) << c.argument;
    std::remove(c.onDisk);
  }
}

}  // namespace
}  // namespace programtest
