// The in-process editor run of the tests: a script that runs out hangs the
// editor up, so it leaves by its own way out and the test goes on.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "display/console.h"
#include "display/writer.h"
#include "tests/support/editor_run.h"
#include "tests/support/key_script.h"
#include "tests/support/screen_text.h"

namespace {

class EditorRunTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshHeadlessConsole(); }
};

// Shows "key N" before each read and reads until Escape or a hang-up.
struct Reads {
  int keys = 0;
  bool hungUp = false;
  bool left = false;  // the code after the loop ran, as a leave hook would
};

void ReadUntilEscape(Reads& r) {
  for (;;) {
    ConsoleGotoXY(1, 1);
    WriteCodes("key " + std::to_string(r.keys + 1));
    KeyPair k = ReadKeyPair();
    if (IsHangUp(k)) {
      r.hungUp = true;
      break;
    }
    ++r.keys;
    if (k.ch == KeyEscape) break;
  }
  ConsoleGotoXY(1, 2);
  WriteCodes("left");
  r.left = true;
}

TEST_F(EditorRunTest, ScriptThatRunsOutHangsTheEditorUp) {
  Reads r;
  EditorRun run = RunEditorOnKeys([&] { ReadUntilEscape(r); }, "a" + key::Down);
  EXPECT_FALSE(run.returned);
  EXPECT_TRUE(r.hungUp);
  EXPECT_TRUE(r.left);
  EXPECT_EQ(r.keys, 2);
  ASSERT_EQ(run.waits.size(), 3u);
  // end is the screen at the wait where the script ran out, not after it
  EXPECT_EQ(run.end.RowText(1), "key 3");
  EXPECT_EQ(run.end.RowText(2), "");
  EXPECT_EQ(RowText(2), "left");
  // the hang-up ended with the run
  EXPECT_FALSE(HangUpPending());
  EXPECT_FALSE(KeyPressed());
}

TEST_F(EditorRunTest, EditorThatLeavesReturns) {
  Reads r;
  EditorRun run = RunEditorOnKeys([&] { ReadUntilEscape(r); }, "a" + key::Escape);
  EXPECT_TRUE(run.returned);
  EXPECT_FALSE(r.hungUp);
  EXPECT_EQ(run.waits.size(), 2u);
  EXPECT_EQ(run.end.RowText(2), "left");
}

TEST_F(EditorRunTest, WaitShowingFindsTheFirstWaitWithTheText) {
  Reads r;
  EditorRun run = RunEditorOnKeys([&] { ReadUntilEscape(r); }, "ab" + key::Escape);
  EXPECT_EQ(&run.WaitShowing("key 2"), &run.waits[1]);
  EXPECT_EQ(&run.WaitShowing("key"), &run.waits[0]);
  EXPECT_NONFATAL_FAILURE(run.WaitShowing("key 9"), "no key wait showed \"key 9\"");
}

}  // namespace
