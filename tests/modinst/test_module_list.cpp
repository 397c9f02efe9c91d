/*
 * Checks the two operations on the module list: FindLineContaining turns a module name into a line
 * number counted from 1, with 0 for not found, and DeleteLine takes such a number and rewrites the
 * file without that line. Deleting the last remaining line removes the file, and temp.tmp must not
 * be left behind.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "modinst/module_list.h"
#include "platform/clock.h"
#include "tests/support/file_holder.h"
#include "tests/support/game_dir_test.h"
#include "tests/support/screen_text.h"

namespace programtest {
namespace {

class ModuleListTest : public CurrentDirTest {};

TEST_F(ModuleListTest, FindsTheLineThatNamesTheModuleExactly) {
  WriteText("3rdparty.dat", "  `0Glass Tower\r\n  `0Tower  \r\nplain name\r\n`4`0  Red`2 Keep\r\n");
  struct Case {
    const char* name;
    int32_t line;
  };
  const Case cases[] = {
      {"Glass Tower", 1}, {"Tower", 2},  {"tower", 0},      {"Glass", 0}, {"plain name", 3},
      {"Red Keep", 4},    {"`7Tower", 2}, {"  Tower ", 2},  {"", 0},      {"`0", 0},
      {"   ", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(FindLineContaining(c.name, "3rdparty.dat"), c.line) << c.name;
  EXPECT_EQ(FindLineContaining("Tower", "missing.dat"), 0);
}

TEST_F(ModuleListTest, FindsInAFileOfAnyLetterCaseOnDisk) {
  WriteText("3RDPARTY.DAT", "  `0Tower\r\n");
  EXPECT_EQ(FindLineContaining("Tower", "3rdparty.dat"), 1);
}

TEST_F(ModuleListTest, DeleteLineKeepsEveryOtherLineWhole) {
  const std::string longLine(300, 'x');
  struct Case {
    std::string before;
    int32_t n;
    std::string after;  // "-" = the file is gone
  };
  // Kept lines come back ending in CR LF even if they had only LF, and text after the end mark 1A
  // is dropped. That literal is split because the a and f of "after" would otherwise be read as
  // more hex digits.
  const Case cases[] = {
      {"a\r\nb\r\nc\r\n", 2, "a\r\nc\r\n"},
      {"a\r\nb\r\nc", 3, "a\r\nb\r\n"},
      {"a\r\nb\r\nc\r\n", 1, "b\r\nc\r\n"},
      {"a\nb\n", 1, "b\r\n"},
      {"only\r\n", 1, "-"},
      {"only", 1, "-"},
      {"", 1, "-"},
      {longLine + "\r\nb\r\n", 2, longLine + "\r\n"},
      {"a\r\n\r\nb\r\n", 1, "\r\nb\r\n"},
      {"a\r\nb\r\n\x1A" "after the end mark", 1, "b\r\n"},
      {"a\r\nb\r\n", 5, "a\r\nb\r\n"},  // no such line: nothing changes
      {"only\r\n", 2, "only\r\n"},
      {"a\r\nb\r\n", 0, "a\r\nb\r\n"},
  };
  for (const Case& c : cases) {
    WriteText("3rdparty.dat", c.before);
    DeleteLine(c.n, "3rdparty.dat");
    if (c.after == "-") {
      EXPECT_FALSE(PathExists("3rdparty.dat")) << c.before;
    } else {
      EXPECT_EQ(ReadText("3rdparty.dat"), c.after) << c.before;
    }
    EXPECT_FALSE(PathExists("temp.tmp")) << c.before;
  }
}

// A list of any size is read as a stream: a 64 MB line costs no more memory
// than a short one, and the lines around it are found and removed as usual.
TEST_F(ModuleListTest, HugeListIsReadInBoundedMemory) {
  constexpr off_t Huge = off_t(64) << 20;
  {
    WriteText("3rdparty.dat", "  `0Other\r\n");
    const int fd = open("3rdparty.dat", O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 11 + Huge), 0);  // a hole of zeros: one long line
    ASSERT_EQ(write(fd, "\r\n  `0Tower\r\n", 13), 13);
    close(fd);
  }
  struct rusage before;
  getrusage(RUSAGE_SELF, &before);
  // A child process gets a memory peak of its own to measure. It reports through its exit code, as
  // a failed expectation inside it would not reach the parent.
  const pid_t pid = fork();
  if (pid == 0) {
    const bool ok = FindLineContaining("Tower", "3rdparty.dat") == 3 && FindLineContaining("Other", "3rdparty.dat") == 1;
    DeleteLine(3, "3rdparty.dat");
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  struct rusage child;
  ASSERT_EQ(wait4(pid, &status, 0, &child), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Peak memory of the child, in kilobytes: its start is a copy of ours.
  EXPECT_LT(child.ru_maxrss - before.ru_maxrss, 24 * 1024);
  struct stat st;
  ASSERT_EQ(stat("3rdparty.dat", &st), 0);
  // Of the 13 bytes appended, deleting the Tower line takes 11 and leaves the CR LF that ends the
  // long line.
  EXPECT_EQ(st.st_size, 11 + Huge + 2);
}

using ModuleListDeathTest = ModuleListTest;

TEST_F(ModuleListDeathTest, DeleteLineIsRefusedWhileANodeHoldsTheList) {
  WriteText("3rdparty.dat", "  `0One\r\n  `0Two\r\n");
  Holder node("3rdparty.dat", DosReadDenyNone);
  ASSERT_TRUE(node.Held());
  // The refusal has to come before the list is replaced: both lines must survive, with no temp.tmp
  // beside them.
  EXPECT_EXIT((UseVirtualClock({2026, 5, 21, 12, 0, 0, 0}), DeleteLine(1, "3rdparty.dat")), ::testing::ExitedWithCode(1),
              "Runtime error 5\n.*3rdparty.dat is held by another program \\(DOS error 5, access denied\\)");
  EXPECT_EQ(ReadText("3rdparty.dat"), "  `0One\r\n  `0Two\r\n");
  EXPECT_FALSE(PathExists("temp.tmp"));
}

}  // namespace
}  // namespace programtest
