#pragma once
// A test fixture that works in a fresh temporary game directory on the
// headless console: GameDir points at the directory, the screen is clear,
// no keys wait, and the real clock is back in force after each test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/gamedir.h"
#include "display/console.h"
#include "platform/clock.h"

class GameDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool started = false;
    if (!started) {
      StartHeadlessConsole();
      started = true;
    }
    ConsoleClearScreen();
    ClearHeadlessKeys();
    char dir[] = "/tmp/vale_game_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    GameDir = dir_ + "/";
  }
  void TearDown() override {
    UseRealClock();
    std::string cmd = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(system(cmd.c_str()), 0);
  }
  std::string dir_;
};
