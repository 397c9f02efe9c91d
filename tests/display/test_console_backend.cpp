/*
 * Runs an outside program from the headless console, and checks what the stream console writes
 * when its output goes to a file. StreamOutput points descriptor 1 at a temporary file, runs the
 * body between starting and stopping the stream console, then restores the descriptor, reads the
 * file back and starts the headless console again for the tests that follow.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "display/console.h"
#include "display/writer.h"
#include "tests/support/screen_text.h"

namespace {

class ConsoleBackendTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshHeadlessConsole(); }
};

TEST_F(ConsoleBackendTest, HeadlessRunWithTerminalRunsTheProgramAndKeepsTheScreen) {
  char dir[] = "/tmp/vale_run_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string mark = std::string(dir) + "/ran";
  ConsoleWriteText("the screen");
  // With sh -c, the argument after the command becomes $0, so the marker file proves that -x
  // reached the program unchanged.
  EXPECT_EQ(RunWithTerminal("sh", {"-c", "echo \"$0\" > " + mark, "-x"}), 0);
  std::ifstream in(mark);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "-x");
  EXPECT_EQ(RunWithTerminal("vale-no-such-editor", {"X.REF"}), 2);
  EXPECT_EQ(ScreenRowText(1).substr(0, 10), "the screen");
  std::remove(mark.c_str());
  rmdir(dir);
}

// --- stream backend ------------------------------------------------------

// Runs `body` on the stream console with standard output in a file and
// returns what was written.
template <typename F>
std::string StreamOutput(F body, const char* charset = "utf-8") {
  setenv("VALE_CHARSET", charset, 1);
  std::fflush(stdout);
  char name[] = "/tmp/vale-stream-XXXXXX";
  int fd = mkstemp(name);
  int saved = dup(1);
  dup2(fd, 1);
  StartStreamConsole();
  body();
  StopConsole();
  // Buffered text must go out while descriptor 1 still points at the file; after the dup2 it would
  // land in the real output.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(fd);
  std::ifstream f(name, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(f)), {});
  unlink(name);
  unsetenv("VALE_CHARSET");
  StartHeadlessConsole();
  return text;
}

TEST(StreamConsoleTest, RedirectedOutputIsCleanText) {
  std::string text = StreamOutput([] {
    WriteCodes("`c");
    WriteLineCodes("  `%Module `2installed\x1b[1;31m ok");
    ConsoleGotoXY(1, 20);
    WriteLineCodes("\x1b[2J`r1box\xb0\xfb`r0");
    ConsoleClearScreen();
    WriteCodes("end\b\a\r\n");
  });
  EXPECT_EQ(text, "\n\n  Module installed ok\nbox░√\nend\n");
  EXPECT_EQ(ScreenText(), "");  // the headless console is back
  // The same glyphs in the other character sets.
  auto box = [] { WriteLineCodes("box\xb0\xfb\x82\x03"); };
  EXPECT_EQ(StreamOutput(box, "ascii"), "box:>ev\n");
  // Byte 0x03 comes out as v even in cp437, because a terminal would act on the raw control code.
  EXPECT_EQ(StreamOutput(box, "cp437"), "box\xb0\xfb\x82v\n");
}

TEST(StreamConsoleTest, LongLinesWrapAsOnTheScreen) {
  std::string text = StreamOutput([] { WriteLineCodes(std::string(85, 'x')); });
  EXPECT_EQ(text, std::string(80, 'x') + "\n" + std::string(5, 'x') + "\n");
}

}  // namespace
