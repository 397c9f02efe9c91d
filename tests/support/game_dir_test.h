#pragma once
// The game-directory fixture of every data-file test: each test runs in a
// fresh temporary directory that is also the current directory, on a
// cleared headless console without keys, and works as V2CFG does (GameDir
// points at the directory; a missing world or map file is created) until it
// calls UseCurrentDirectory to work as MODINST and CLEARON do (GameDir
// empty; a missing file is reported). The clock is real unless a test calls
// UseTestClock; it is real again after each test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "common/gamedir.h"
#include "display/console.h"
#include "platform/clock.h"
#include "tests/support/file_bytes.h"

class GameDirTest : public ::testing::Test {
 protected:
  std::string dir;  // ends in "/"
  MissingFile missing = MissingFile::Create;  // what the program in use passes

  void SetUp() override {
    dir = MakeTempDir();
    ASSERT_FALSE(dir.empty());
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    oldCwd_ = cwd;
    ASSERT_EQ(chdir(dir.c_str()), 0);
    GameDir = dir;
    StartHeadlessConsole();
    ConsoleClearScreen();
    ClearHeadlessKeys();
  }
  void TearDown() override {
    UseRealClock();
    GameDir.clear();
    EXPECT_EQ(chdir(oldCwd_.c_str()), 0);
    RemoveTempDir(dir);
  }
  std::string Path(const std::string& name) const { return dir + name; }
  // A name beside the directory (for logs of child processes that the
  // test's own listing of the directory must not see).
  std::string BesideDir(const std::string& suffix) const { return dir.substr(0, dir.size() - 1) + suffix; }
  // MODINST and CLEARON: the files of the current directory.
  void UseCurrentDirectory() {
    GameDir.clear();
    missing = MissingFile::Report;
  }
  // V2CFG: the files of its own directory.
  void UseProgramDirectory() {
    GameDir = dir;
    missing = MissingFile::Create;
  }
  // The virtual clock, from 15:07 on 21 May 2026: windows and retries pass
  // at once. (A test that waits for another process keeps the real clock.)
  static void UseTestClock() { UseVirtualClock(ClockTime{2026, 5, 21, 15, 7, 0, 0}); }

 private:
  std::string oldCwd_;
};

// The fixture as the tests of MODINST and CLEARON use it: the current
// directory from the start.
class CurrentDirTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    UseCurrentDirectory();
  }
};
