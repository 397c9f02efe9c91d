#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/retry.h"
#include "display/console.h"
#include "forms/heldfilewait.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "platform/exit.h"

namespace {

// V2CFG's saves: past the access retry a line over the screen names the
// held file, and the save goes on waiting until the file is free...
TEST(SaveRetryTest, InteractiveSaveWaitsWithALineUntilTheFileIsFree) {
  StartHeadlessConsole();
  ConsoleGotoXY(1, 12);
  ConsoleWriteText("editor row twelve");
  UseVirtualClock({2026, 5, 21, 12, 0, 0, 0}, 1);
  SetSaveWait(HeldFileWait);
  int attempts = 0;
  std::string during;
  const DosResult rc = SaveRetry([&]() -> DosResult {
    if (++attempts == 40) during = ScreenRowText(12);
    if (attempts < 60) {
      return DosResult{5, DosRefusal{DosRefusalKind::Share, "/bbs/vale/GAME.DAT"}};
    }
    return 0;
  });
  SetSaveWait(nullptr);
  UseRealClock();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(attempts, 60);
  EXPECT_NE(during.find("GAME.DAT is held by another program.  Waiting... (Esc gives up)"), std::string::npos)
      << during;
  EXPECT_EQ(ScreenRowText(12).substr(0, 17), "editor row twelve");  // the box is gone
  // A dropped connection is no Escape: the save still waits for the file.
  StartHeadlessConsole();
  SetHangUpPending();
  UseVirtualClock({2026, 5, 21, 12, 0, 0, 0}, 1);
  SetSaveWait(HeldFileWait);
  attempts = 0;
  EXPECT_EQ(SaveRetry([&]() -> DosResult {
              if (++attempts < 30) {
                return DosResult{5, DosRefusal{DosRefusalKind::Share, "GAME.DAT"}};
              }
              return 0;
            }),
            0);
  SetSaveWait(nullptr);
  UseRealClock();
  EXPECT_EQ(attempts, 30);
  StartHeadlessConsole();
  // A directory is no held file: reported at once, no wait.
  SetSaveWait(HeldFileWait);
  attempts = 0;
  EXPECT_EQ(SaveRetry([&]() -> DosResult {
              ++attempts;
              return DosResult{5, DosRefusal{DosRefusalKind::Directory, "GAME.DAT"}};
            }),
            5);
  SetSaveWait(nullptr);
  EXPECT_EQ(attempts, 1);
}

// The wait's box is as wide as its line: the line is shown whole, to its
// ")", and a name too long for the screen keeps its end.
TEST(SaveRetryTest, WaitBoxHoldsItsWholeLine) {
  struct Case {
    DosRefusalKind kind;
    const char* path;
    const char* line;
  } cases[] = {
      {DosRefusalKind::Updating, "/bbs/vale/WORLD.DAT",
       "WORLD.DAT is being updated by another program.  Waiting... (Esc gives up)"},
      {DosRefusalKind::Share, "/bbs/vale/a_rather_long_extract_file.dat",
       "...g_extract_file.dat is held by another program.  Waiting... (Esc gives up)"},
      {DosRefusalKind::Updating, "/bbs/vale/a_rather_long_extract_file.dat",
       "..._file.dat is being updated by another program.  Waiting... (Esc gives up)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    StartHeadlessConsole();
    UseVirtualClock({2026, 5, 21, 12, 0, 0, 0}, 1);
    SetSaveWait(HeldFileWait);
    int attempts = 0;
    std::string row;
    SaveRetry([&]() -> DosResult {
      if (++attempts == 40) row = ScreenRowText(12);
      if (attempts < 45) {
        return DosResult{5, DosRefusal{c.kind, c.path}};
      }
      return 0;
    });
    SetSaveWait(nullptr);
    UseRealClock();
    const size_t at = row.find(c.line);
    ASSERT_NE(at, std::string::npos) << row;
    // Framed on both sides: one blank, then the frame's upright.
    EXPECT_EQ(row.substr(at + strlen(c.line), 4), " \u2502") << row;
    EXPECT_EQ(row.substr(at - 4, 4), "\u2502 ") << row;
  }
}

// ...or until the sysop presses Escape: only then the run-time error report,
// with the line that names the file, and exit code 1.
TEST(SaveRetryDeathTest, EscapeGivesUpWithTheReportAndExitOne) {
  EXPECT_EXIT(
      {
        StartHeadlessConsole();
        SetProgramName("V2CFG");
        UseVirtualClock({2026, 5, 21, 12, 0, 0, 0}, 1);
        SetSaveWait(HeldFileWait);
        AddHeadlessKeys("\x1b");
        SaveRetry([]() -> DosResult {
          return DosResult{5, DosRefusal{DosRefusalKind::Share, "/bbs/vale/GAME.DAT"}};
        });
      },
      ::testing::ExitedWithCode(1),
      "^Runtime error 5\nV2CFG: GAME.DAT is held by another program \\(DOS error 5, access denied\\)\n$");
}

}  // namespace
