#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <filesystem>

#include "platform/program.h"
#include "tests/support/file_bytes.h"

namespace {

TEST(ProgramTest, ProgramDirectory) {
  // game/ holds GAME.DAT (in another letter case), bin/ only the program.
  std::string root = MakeTempDir();
  ASSERT_FALSE(root.empty());
  std::filesystem::create_directories(root + "game");
  std::filesystem::create_directories(root + "bin");
  WriteText(root + "game/game.dat", "");
  const std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(root + "bin");
  struct Case {
    std::string gameDir;
    std::string startedAs;
    std::string dir;
  };
  const Case cases[] = {
      // A game directory given wins, with "/" added once.
      {"/bbs/vale", "/usr/local/bin/V2CFG", "/bbs/vale/"},
      {"/bbs/vale/", "V2CFG", "/bbs/vale/"},
      {"game", "./V2CFG", "game/"},
      // Started by a path: its directory as typed (a link not followed),
      // when it holds GAME.DAT.
      {"", "../game/V2CFG", "../game/"},
      {"", root + "game/V2CFG", root + "game/"},
      // A folder of programs without GAME.DAT: the current directory.
      {"", "./V2CFG", ""},
      {"", root + "bin/V2CFG", ""},
      {"", "/usr/local/bin/V2CFG", ""},
      {"", "/V2CFG", ""},
      // A bare name came through PATH: the current directory.
      {"", "V2CFG", ""},
      {"", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgramDirectory(c.gameDir, c.startedAs), c.dir) << c.gameDir << " " << c.startedAs;
  EXPECT_EQ(DirectoryShownAs(""), std::filesystem::canonical(root + "bin").string());
  EXPECT_EQ(DirectoryShownAs("../game/"), std::filesystem::canonical(root + "game").string());
  std::filesystem::current_path(here);
  RemoveTempDir(root);
}

TEST(ProgramTest, GameDirectoryCheck) {
  std::string dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());
  dir.pop_back();  // the names below add their "/"
  const std::string file = dir + "/GAME.DAT";
  WriteText(file, "");
  ASSERT_EQ(mkdir((dir + "/game").c_str(), 0755), 0);
  ASSERT_EQ(symlink("game", (dir + "/linked").c_str()), 0);

  EXPECT_EQ(CheckGameDirectory(dir), "");
  EXPECT_EQ(CheckGameDirectory(dir + "/game/"), "");
  EXPECT_EQ(CheckGameDirectory(dir + "/linked"), "");  // the sysop's own link is read through
  EXPECT_EQ(CheckGameDirectory(file), file + " is not a directory");
  EXPECT_EQ(CheckGameDirectory(dir + "/none"), dir + "/none: no such directory");
  EXPECT_EQ(CheckGameDirectory(file + "/x"), file + "/x: no such directory");
  RemoveTempDir(dir + "/");
}

bool IsDevNull(int fd) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat("/dev/null", &b) == 0 && a.st_rdev == b.st_rdev &&
         S_ISCHR(a.st_mode) && (fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDWR;
}

// Every combination of closed standard descriptors: each ends on /dev/null,
// an open one is left as it is, and the next file opened gets a descriptor
// above 2.
TEST(ProgramTest, ClosedStandardDescriptorsOpenOnDevNull) {
  for (int closed = 1; closed < 8; ++closed) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int keep = open("/dev/zero", O_RDONLY);
      for (int fd = 0; fd <= 2; ++fd) {
        if (closed & (1 << fd)) close(fd);
        else dup2(keep, fd);
      }
      close(keep);
      PrepareStandardDescriptors();
      int status = 0;
      for (int fd = 0; fd <= 2; ++fd)
        if (IsDevNull(fd) != bool(closed & (1 << fd))) status |= 1 << fd;
      const int next = open("/dev/zero", O_RDONLY);
      if (next <= 2) status |= 8;
      // A write to a pipe without a reader fails instead of ending the program.
      int pipeEnds[2];
      if (pipe(pipeEnds) != 0) status |= 16;
      close(pipeEnds[0]);
      if (write(pipeEnds[1], "x", 1) != -1) status |= 32;
      _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "closed set " << closed << " ended by signal";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "closed set " << closed;
  }
}

}  // namespace
