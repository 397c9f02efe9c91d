#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "modinst/module_installer.h"
#include "modinst/module_script.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "tests/modinst/module_fixture.h"

namespace programtest {
namespace {

using Names = std::vector<std::string>;

class ModuleScriptTest : public ModuleDirTest {};

TEST_F(ModuleScriptTest, InstallThenUninstallRestoresReplacedScreenAndKeepsAddedOne) {
  WriteText("CRAP.rud",
            "IGMNAME: Crap Module\r\n"
            "REPLACESCREEN: 100 1\r\n"
            "REPLACESCREEN: 200 2 SHOW\r\n");
  const Bytes worldBefore = ReadBytes("WORLD.DAT");

  InstallModule("CRAP.rud", "CRAP.dat");
  Names map = {"Map 1", "Map 2", "Map 3", "Map 4", "Map 5", "Map 6",
               "Map 7", "Map 8", "Map 9", "Map 10", "Map 11", "Module 1", "Module 2"};
  EXPECT_EQ(ScreenNames("MAP.DAT"), map);
  EXPECT_EQ(ScreenNames("CRAP.sav"), (Names{"Map 12", "Module 2"}));
  EXPECT_EQ(ReadBytes("CRAP.sav").size(), 2u * MapScreenSize);
  WorldRecord w = ReadWorldFile();
  EXPECT_EQ(BlockMap(w, 100), 12);
  EXPECT_EQ(w.hidden[99], 1);
  EXPECT_EQ(BlockMap(w, 200), 13);
  EXPECT_EQ(w.hidden[199], 0);
  EXPECT_EQ(BlockMap(w, 300), 5);
  EXPECT_EQ(ReadText("3rdparty.dat"), "  `0Crap Module\r\n");
  // Every screen byte travels, reserved ones included.
  const MapScreen module1 = NamedScreen("Module 1");
  EXPECT_EQ(std::memcmp(&ReadScreens("MAP.DAT")[11], &module1, sizeof module1), 0);

  UninstallModule("CRAP.rud", "CRAP.sav");
  map[11] = "Map 12";
  EXPECT_EQ(ScreenNames("MAP.DAT"), map);
  w = ReadWorldFile();
  EXPECT_EQ(BlockMap(w, 100), 12);
  EXPECT_EQ(BlockMap(w, 200), 13);  // an added screen stays in the world
  EXPECT_FALSE(PathExists("CRAP.sav"));
  EXPECT_FALSE(PathExists("3rdparty.dat"));  // its only line was removed

  // Apart from the two blocks the world is as it was, reserved bytes too.
  Bytes worldAfter = ReadBytes("WORLD.DAT");
  ASSERT_EQ(worldAfter.size(), worldBefore.size());
  for (size_t i = 0; i < worldAfter.size(); ++i) {
    const bool block200 = i == 61 + 199 * 2 || i == 62 + 199 * 2 || i == 4235 + 199;
    const bool hidden100 = i == 4235 + 99;
    if (!block200 && !hidden100) {
      ASSERT_EQ(worldAfter[i], worldBefore[i]) << "byte " << i;
    }
  }
}

// Two lines that name the same backup record: the later one's screen is
// what the backup keeps, whichever kind of line each is, and the run leaves
// no file of its own behind.
TEST_F(ModuleScriptTest, BackupRecordNamedTwiceKeepsTheLaterScreen) {
  struct Case {
    const char* script;
    Names backup;
  } cases[] = {
      {"REPLACESCREEN: 100 1\r\nREPLACESCREEN: 200 1\r\n", {"Module 1"}},  // replaced, then added
      {"REPLACESCREEN: 200 1\r\nREPLACESCREEN: 100 1\r\n", {"Map 12"}},    // added, then replaced
      {"REPLACESCREEN: 100 1\r\nREPLACESCREEN: 100 2\r\nREPLACESCREEN: 300 1\r\n", {"Map 5", "Module 1"}},
  };
  for (const Case& c : cases) {
    MakeGame({{100, 12}, {300, 5}});
    std::remove("CRAP.sav");
    WriteText("CRAP.rud", c.script);
    RunModuleScript("CRAP.rud", "CRAP.dat", ScriptMode::Install);
    EXPECT_EQ(ScreenNames("CRAP.sav"), c.backup) << c.script;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      EXPECT_NE(e.path().filename().string()[0], '.') << c.script << ": " << e.path();
  }
}

TEST_F(ModuleScriptTest, UninstallPutsEveryScreenBackOnItsOwnBlockWhateverTheNumbering) {
  WriteText("CRAP.rud", "REPLACESCREEN: 100 2\r\nREPLACESCREEN: 300 1\r\n");
  const Bytes mapBefore = ReadBytes("MAP.DAT");

  RunModuleScript("CRAP.rud", "CRAP.dat", ScriptMode::Install);
  EXPECT_EQ(ScreenNames("CRAP.sav"), (Names{"Map 5", "Map 12"}));
  const std::vector<MapScreen> map = ReadScreens("MAP.DAT");
  EXPECT_EQ(map[11].name.get(), "Module 2");
  EXPECT_EQ(map[4].name.get(), "Module 1");

  RunModuleScript("CRAP.rud", "CRAP.sav", ScriptMode::Uninstall);
  EXPECT_EQ(ReadBytes("MAP.DAT"), mapBefore);
}

TEST_F(ModuleScriptTest, FourthWordAndBlockNumberForms) {
  struct Case {
    const char* line;
    int block;
    uint8_t hidden;
  };
  const Case cases[] = {
      {"REPLACESCREEN: 1,234 2 show", 1234, 0}, {"REPLACESCREEN: 1234 2 SHOWN", 1234, 1},
      {"REPLACESCREEN: 1234 2 Show", 1234, 0},  {"REPLACESCREEN: 1234 2", 1234, 1},
      {"ReplaceScreen: 7 2 hide", 7, 1},        {"  REPLACESCREEN:   1600   2   SHOW  ", 1600, 0},
  };
  for (const Case& c : cases) {
    MakeGame({});
    std::remove("CRAP.sav");
    WriteText("CRAP.rud", std::string(c.line) + "\r\n");
    RunModuleScript("CRAP.rud", "CRAP.dat", ScriptMode::Install);
    const WorldRecord w = ReadWorldFile();
    EXPECT_EQ(BlockMap(w, c.block), 13) << c.line;
    EXPECT_EQ(w.hidden[c.block - 1], c.hidden) << c.line;
    EXPECT_EQ(ScreenNames("MAP.DAT").back(), "Module 2") << c.line;
  }
}

TEST_F(ModuleScriptTest, RefusedLinesTouchNeitherFile) {
  struct Case {
    const char* line;
    const char* shown;  // "" when the line is not a screen line at all
  };
  const char* range = "Could not install screen - block or record out of range.";
  const char* noRecord = "Could not install screen - CRAP.dat has no record 3.";
  const Case cases[] = {
      {"REPLACESCREEN: 0 1", range},
      {"REPLACESCREEN: 1601 1", range},
      {"REPLACESCREEN: -5 1", range},
      {"REPLACESCREEN: 100 0", range},
      {"REPLACESCREEN: 100 -1", range},
      {"REPLACESCREEN: 100 32768", range},
      {"REPLACESCREEN: 100 99999999999", range},
      {"REPLACESCREEN: 4294967397 1", range},  // 2^32 + 101 must not wrap to block 101
      {"REPLACESCREEN: abc 1", range},
      {"REPLACESCREEN: 100", range},
      {"REPLACESCREEN: 100 3", noRecord},
      {"REPLACESCREEN: 200 3 SHOW", noRecord},
      {"REPLACESCREEN:\t100 1", ""},  // a tab does not separate words
      {"; REPLACESCREEN: 100 1", ""},
  };
  for (const Case& c : cases) {
    MakeGame({{100, 12}});
    std::remove("CRAP.sav");
    const Bytes map = ReadBytes("MAP.DAT");
    const Bytes world = ReadBytes("WORLD.DAT");
    StartHeadlessConsole();
    WriteText("CRAP.rud", std::string(c.line) + "\r\n");
    RunModuleScript("CRAP.rud", "CRAP.dat", ScriptMode::Install);
    EXPECT_EQ(ReadBytes("MAP.DAT"), map) << c.line;
    EXPECT_EQ(ReadBytes("WORLD.DAT"), world) << c.line;
    EXPECT_EQ(ReadBytes("CRAP.sav").size(), 0u) << c.line;
    if (*c.shown) {
      EXPECT_TRUE(ScreenShows(c.shown)) << c.line << "\n" << ScreenDump();
    }
    EXPECT_FALSE(ScreenShows("Adding")) << c.line;
  }
}

TEST_F(ModuleScriptTest, MissingDataFileSkipsEveryScreenLine) {
  std::remove("CRAP.dat");
  WriteText("CRAP.rud", "IGMNAME: Crap\r\nREPLACESCREEN: 100 1\r\nREPLACESCREEN: 200 2\r\n");
  const Bytes map = ReadBytes("MAP.DAT");
  const Bytes world = ReadBytes("WORLD.DAT");
  InstallModule("CRAP.rud", "CRAP.dat");
  EXPECT_TRUE(ScreenShows("  Replacing screen 100 with record 1 from CRAP.dat."));
  EXPECT_TRUE(ScreenShows("  Could not install screen - CRAP.dat doesn't exist."));
  EXPECT_EQ(ReadBytes("MAP.DAT"), map);
  EXPECT_EQ(ReadBytes("WORLD.DAT"), world);
  // The install still completes, so the next run takes the uninstall path.
  EXPECT_TRUE(PathExists("CRAP.sav"));
  EXPECT_EQ(ReadBytes("CRAP.sav").size(), 0u);
  EXPECT_EQ(ReadText("3rdparty.dat"), "  `0Crap\r\n");

  UninstallModule("CRAP.rud", "CRAP.sav");
  EXPECT_EQ(ReadBytes("MAP.DAT"), map);
  EXPECT_EQ(ReadBytes("WORLD.DAT"), world);
  EXPECT_FALSE(PathExists("CRAP.sav"));
}

TEST_F(ModuleScriptTest, BlockWhoseMapNumberMapFileLacksGetsANewRecord) {
  MakeGame({{100, 50}, {300, -3}});
  WriteText("CRAP.rud", "REPLACESCREEN: 100 1\r\nREPLACESCREEN: 300 2\r\n");
  RunModuleScript("CRAP.rud", "CRAP.dat", ScriptMode::Install);
  const Names names = ScreenNames("MAP.DAT");
  ASSERT_EQ(names.size(), 14u);
  EXPECT_EQ(names[11], "Map 12");
  EXPECT_EQ(names[12], "Module 1");
  EXPECT_EQ(names[13], "Module 2");
  const WorldRecord w = ReadWorldFile();
  EXPECT_EQ(BlockMap(w, 100), 13);
  EXPECT_EQ(BlockMap(w, 300), 14);
  EXPECT_EQ(ScreenNames("CRAP.sav"), (Names{"Module 1", "Module 2"}));
}

TEST_F(ModuleScriptTest, MessageEndsTheScriptInBothModes) {
  WriteText("CRAP.rud", "IGMNAME: Early\r\nINSTALLMESSAGE:\r\n`2Welcome\r\nREPLACESCREEN: 100 1\r\nIGMNAME: Late\r\n");
  const Bytes map = ReadBytes("MAP.DAT");
  const Bytes world = ReadBytes("WORLD.DAT");

  EXPECT_EQ(RunModuleScript("CRAP.rud", "CRAP.dat", ScriptMode::Install), "Early");
  EXPECT_TRUE(ScreenShows("Welcome"));
  EXPECT_FALSE(ScreenShows("`2Welcome"));
  EXPECT_TRUE(ScreenShows("REPLACESCREEN: 100 1"));  // message text, not a script line
  EXPECT_EQ(ReadBytes("MAP.DAT"), map);
  EXPECT_EQ(ReadBytes("WORLD.DAT"), world);

  // At uninstall the lines after the message are not carried out either.
  WriteScreens("CRAP.sav", {NamedScreen("Saved")});
  EXPECT_EQ(RunModuleScript("CRAP.rud", "CRAP.sav", ScriptMode::Uninstall), "Early");
  EXPECT_EQ(ReadBytes("MAP.DAT"), map);
  EXPECT_EQ(ReadBytes("WORLD.DAT"), world);
}

TEST_F(ModuleScriptTest, MessageAsLastLineWritesOneEmptyLine) {
  WriteText("CRAP.rud", "IGMNAME: M\r\nINSTALLMESSAGE:");
  StartHeadlessConsole();
  RunModuleScript("CRAP.rud", "CRAP.dat", ScriptMode::Install);
  EXPECT_EQ(ConsoleWhereY(), 2);
}

TEST_F(ModuleScriptTest, GapInBackupIsNotPutBack) {
  MapScreen gap;
  std::memset(&gap, 0, sizeof gap);
  WriteScreens("CRAP.sav", {gap, NamedScreen("Saved")});
  WriteText("CRAP.rud", "REPLACESCREEN: 100 1\r\nREPLACESCREEN: 300 2\r\n");
  RunModuleScript("CRAP.rud", "CRAP.sav", ScriptMode::Uninstall);
  const Names names = ScreenNames("MAP.DAT");
  EXPECT_EQ(names[11], "Map 12");
  EXPECT_EQ(names[4], "Saved");
  EXPECT_TRUE(ScreenShows("Could not install screen - CRAP.sav has no record 1."));
}

TEST_F(ModuleScriptTest, KeysCommentsNamesAndTextEnd) {
  struct Case {
    const char* script;
    const char* name;
    int16_t block100;  // blockMap of block 100 afterwards (12 = replaced in place)
    const char* map12;
  };
  const Case cases[] = {
      {"; a comment\r\nigmname: First\r\nIgmName:   Second  Name  \r\nreplacescreen: 100 1\r\n", "Second  Name",
       12, "Module 1"},
      {"REM REPLACESCREEN: 100 1\r\nIGMNAME: X", "X", 12, "Map 12"},
      {"", "", 12, "Map 12"},
      {"IGMNAME: Cut\x1AREPLACESCREEN: 100 1\r\n", "Cut", 12, "Map 12"},  // Ctrl-Z ends the text
      {"IGMNAME: Unix\nREPLACESCREEN: 100 2\n", "Unix", 12, "Module 2"},
      {"IGMNAME:\r\n", "", 12, "Map 12"},
  };
  for (const Case& c : cases) {
    MakeGame({{100, 12}});
    WriteText("CRAP.rud", c.script);
    EXPECT_EQ(RunModuleScript("CRAP.rud", "CRAP.dat", ScriptMode::Install), c.name) << c.script;
    EXPECT_EQ(BlockMap(ReadWorldFile(), 100), c.block100) << c.script;
    EXPECT_EQ(ScreenNames("MAP.DAT")[11], c.map12) << c.script;
  }
}

TEST_F(ModuleScriptTest, LongScriptLineIsCutAt255) {
  // The record number lies beyond character 255 and is cut off: the line
  // names no record and is refused.
  std::string line = "REPLACESCREEN: 100" + std::string(240, ' ') + "1";
  WriteText("CRAP.rud", line + "\r\nIGMNAME: " + std::string(300, 'n') + "\r\n");
  const Bytes map = ReadBytes("MAP.DAT");
  const std::string name = RunModuleScript("CRAP.rud", "CRAP.dat", ScriptMode::Install);
  EXPECT_EQ(ReadBytes("MAP.DAT"), map);
  EXPECT_EQ(name, std::string(255 - 9, 'n'));
}

using ModuleScriptDeathTest = ModuleScriptTest;

TEST_F(ModuleScriptDeathTest, MissingWorldStopsBeforeAnythingIsWritten) {
  std::remove("WORLD.DAT");
  WriteText("CRAP.rud", "REPLACESCREEN: 200 1\r\n");
  const Bytes map = ReadBytes("MAP.DAT");
  EXPECT_EXIT(RunModuleScript("CRAP.rud", "CRAP.dat", ScriptMode::Install), ::testing::ExitedWithCode(1), "");
  EXPECT_FALSE(PathExists("CRAP.sav"));
  EXPECT_FALSE(PathExists("WORLD.DAT"));
  EXPECT_EQ(ReadBytes("MAP.DAT"), map);
}

TEST_F(ModuleScriptDeathTest, MissingMapFileStopsWithoutChangingTheWorld) {
  std::remove("MAP.DAT");
  WriteText("CRAP.rud", "REPLACESCREEN: 200 1\r\n");
  const Bytes world = ReadBytes("WORLD.DAT");
  EXPECT_EXIT(RunModuleScript("CRAP.rud", "CRAP.dat", ScriptMode::Install), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(ReadBytes("WORLD.DAT"), world);
  EXPECT_FALSE(PathExists("MAP.DAT"));
}

TEST_F(ModuleScriptDeathTest, MapFileThatANodeKeepsHeldStopsBeforeTheLineChangesAnything) {
  // Block 100 has screen 12. Were the held MAP.DAT taken for an empty one,
  // the block would get a new record and its old screen no backup.
  WriteText("CRAP.rud", "REPLACESCREEN: 100 1\r\n");
  const Bytes map = ReadBytes("MAP.DAT");
  const Bytes world = ReadBytes("WORLD.DAT");
  Holder node("MAP.DAT", DosWriteDenyAll);
  ASSERT_TRUE(node.Held());
  EXPECT_EXIT(
      {
        UseVirtualClock({2026, 1, 1, 12, 0, 0, 0});
        SetExitHook([] { std::fputs(ScreenShows("Adding") ? "screen: adding\n" : "screen: as before\n", stderr); });
        RunModuleScript("CRAP.rud", "CRAP.dat", ScriptMode::Install);
      },
      ::testing::ExitedWithCode(5), "screen: as before\nRuntime error 5");
  node.Release();
  EXPECT_EQ(ReadBytes("MAP.DAT"), map);
  EXPECT_EQ(ReadBytes("WORLD.DAT"), world);
}

// A node that reads MAP.DAT (denying writes) past the retry at the moment the
// install writes it: the run fails before MAP.DAT changes, and takes its
// backup back, so the next run installs instead of uninstalling a module
// that was never in.
TEST_F(ModuleScriptDeathTest, MapFileHeldAgainstWritingLeavesNoBackup) {
  WriteText("CRAP.rud", "IGMNAME: Crap\r\nREPLACESCREEN: 100 1\r\nREPLACESCREEN: 200 2\r\n");
  const Bytes map = ReadBytes("MAP.DAT");
  const Bytes world = ReadBytes("WORLD.DAT");
  {
    Holder node("MAP.DAT", DosReadDenyWrite);
    ASSERT_TRUE(node.Held());
    EXPECT_EXIT((UseVirtualClock({2026, 1, 1, 12, 0, 0, 0}), InstallModule("CRAP.rud", "CRAP.dat")),
                ::testing::ExitedWithCode(5), "^Runtime error 5\nMAP.DAT is held by another program");
  }
  EXPECT_EQ(ReadBytes("MAP.DAT"), map);
  EXPECT_EQ(ReadBytes("WORLD.DAT"), world);
  EXPECT_FALSE(PathExists("CRAP.sav"));
  EXPECT_FALSE(PathExists("3rdparty.dat"));
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();  // no scratch file left
}

// A disk that fills while the added screens are appended: the run stops
// with the map file error and everything as it was, so the next run
// installs again (no backup of a half install to uninstall).
TEST_F(ModuleScriptDeathTest, FullDiskWhileAppendingChangesNothing) {
  WriteText("CRAP.rud", "IGMNAME: Crap\r\nREPLACESCREEN: 100 1\r\nREPLACESCREEN: 200 2\r\n");
  const Bytes map = ReadBytes("MAP.DAT");
  const Bytes world = ReadBytes("WORLD.DAT");
  // No file may grow past MAP.DAT's size plus a part of a record.
  const auto diskFull = [&] {
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = rlim_t(map.size() + 100);
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  EXPECT_EXIT((diskFull(), InstallModule("CRAP.rud", "CRAP.dat")), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(ReadBytes("MAP.DAT"), map);
  EXPECT_EQ(ReadBytes("WORLD.DAT"), world);
  EXPECT_FALSE(PathExists("CRAP.sav"));
  for (const auto& e : std::filesystem::directory_iterator("."))
    EXPECT_NE(e.path().filename().string()[0], '.') << e.path();  // no scratch file left
}

}  // namespace
}  // namespace programtest
