#include "nodes/nodecopy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/game_dir_test.h"

namespace {

void Touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }

// Everything in a directory, hidden names included.
std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  std::string cmd = "ls -A '" + dir + "'";
  FILE* p = popen(cmd.c_str(), "r");
  char line[512];
  while (p && fgets(line, sizeof line, p)) {
    std::string s = line;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    names.push_back(s);
  }
  if (p) pclose(p);
  return names;
}

using NodeCopyTest = GameDirTest;

TEST(CopyDirectoryPath, BackslashesAndTheEndingSeparator) {
  const struct { const char* typed; const char* path; } cases[] = {
      {"C:\\VALE\\", "C:/VALE/"},   {"C:\\VALE", "C:/VALE/"},       {"/srv/vale", "/srv/vale/"},
      {"/srv/vale/", "/srv/vale/"}, {"..\\other\\game", "../other/game/"}, {"/", "/"},
      {"\\", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(CopyDirectoryPath(c.typed), c.path) << c.typed;
}

// Only a directory in which a file can be made passes, and the test leaves
// nothing behind; a file, a FIFO or a missing path is refused without a hang.
TEST_F(NodeCopyTest, WriteTestOfTheDirectory) {
  const std::string other = dir + "other/";
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  Touch(dir + "plain");
  ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0644), 0);
  EXPECT_TRUE(CopyDirectoryWritable(other));
  EXPECT_TRUE(CopyDirectoryWritable(dir + "OTHER/"));  // letter case ignored
  EXPECT_TRUE(Listing(other).empty());
  EXPECT_FALSE(CopyDirectoryWritable(dir + "missing/"));
  EXPECT_FALSE(CopyDirectoryWritable(dir + "plain/"));
  EXPECT_FALSE(CopyDirectoryWritable(dir + "fifo/"));

  // A planted HOTMAMA.TMP (here a FIFO, which an open would wait on) is
  // neither opened nor removed.
  ASSERT_EQ(mkfifo((other + "HOTMAMA.TMP").c_str(), 0644), 0);
  EXPECT_TRUE(CopyDirectoryWritable(other));
  EXPECT_EQ(Listing(other), std::vector<std::string>{"HOTMAMA.TMP"});
}

TEST_F(NodeCopyTest, NodeFilesAreFoundInAnyLetterCase) {
  for (const char* name : {"NODE1.DAT", "node2.dat", "Node10.Dat", "NODE.DAT", "NODES.TXT", "MYNODE1.DAT",
                           "GAME.DAT"})
    Touch(GameDir + name);
  ASSERT_EQ(mkdir((GameDir + "NODE9.DAT").c_str(), 0755), 0);       // a directory is no node file
  ASSERT_EQ(mkfifo((GameDir + "NODE8.DAT").c_str(), 0644), 0);      // nor is a FIFO
  EXPECT_EQ(FindNodeFiles(GameDir), (std::vector<std::string>{"NODE.DAT", "NODE1.DAT", "Node10.Dat", "node2.dat"}));
  EXPECT_TRUE(FindNodeFiles(dir + "missing/").empty());
}

}  // namespace
