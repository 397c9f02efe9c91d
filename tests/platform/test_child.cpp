#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/child.h"
#include "tests/support/file_bytes.h"

namespace {

// A scratch directory with a program that writes each of its arguments on a
// line of args.txt.
class ChildProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = MakeTempDir();
    ASSERT_FALSE(dir_.empty());
    dir_.pop_back();  // without its "/": the paths below add one
    recorder_ = dir_ + "/recorder";
    WriteFile(recorder_, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + dir_ + "/args.txt'\nexit 3\n", 0755);
  }
  void TearDown() override {
    if (!savedPath_.empty()) setenv("PATH", savedPath_.c_str(), 1);
    RemoveTempDir(dir_ + "/");
  }
  static void WriteFile(const std::string& path, const std::string& text, mode_t mode) {
    WriteText(path, text);
    chmod(path.c_str(), mode);
  }
  std::string Recorded() const { return ReadText(dir_ + "/args.txt"); }
  void UsePath(const std::string& path) {
    savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", path.c_str(), 1);
  }
  std::string dir_, recorder_, savedPath_;
};

TEST_F(ChildProgramTest, ArgumentsArriveAsTheyAreThroughNoShell) {
  // A shell would split, expand and run these; the program gets them as
  // they are. Its own exit status (3) is no error of the start.
  std::vector<std::string> args = {"two words", "$(touch pwned)", "*", "a;b", "'q'", ""};
  EXPECT_EQ(RunChildProgram(recorder_, args), 0);
  EXPECT_EQ(Recorded(), "two words\n$(touch pwned)\n*\na;b\n'q'\n\n");
  struct stat st;
  EXPECT_NE(stat((dir_ + "/pwned").c_str(), &st), 0);
}

TEST_F(ChildProgramTest, NameWithoutSlashIsLookedForInPath) {
  UsePath("/nonexistent:" + dir_);
  EXPECT_EQ(RunChildProgram("recorder", {"SCREEN.REF"}), 0);
  EXPECT_EQ(Recorded(), "SCREEN.REF\n");
}

TEST_F(ChildProgramTest, FileNameBeginningWithADashIsNoOption) {
  const struct {
    const char* name;
    const char* safe;
  } cases[] = {{"-rf", "./-rf"}, {"--help", "./--help"}, {"TOWN.REF", "TOWN.REF"},
               {"", ""}, {"/abs/-x", "/abs/-x"}, {"a-b", "a-b"}};
  for (const auto& c : cases) EXPECT_EQ(SafeFileArgument(c.name), c.safe) << c.name;
  EXPECT_EQ(RunChildProgram(recorder_, {SafeFileArgument("-n")}), 0);
  EXPECT_EQ(Recorded(), "./-n\n");
}

TEST_F(ChildProgramTest, NotFoundIsError2AndNotLoadableIs8) {
  UsePath(dir_);
  WriteFile(dir_ + "/notexec", "#!/bin/sh\nexit 0\n", 0644);
  WriteFile(dir_ + "/notaprogram", "just some text\n", 0755);
  const struct {
    std::string program;
    int code;
  } cases[] = {
      {"vale-no-such-editor", 2},           // looked for in PATH
      {dir_ + "/missing", 2},               // a path to nothing
      {dir_ + "/nodir/editor", 2},
      {"", 2},                              // no editor set at all
      {dir_ + "/notexec", 8},               // not executable
      {dir_ + "/notaprogram", 8},           // no program format (no shell tries it)
      {dir_, 8},                            // a directory
  };
  for (const auto& c : cases) EXPECT_EQ(RunChildProgram(c.program, {"X.REF"}), c.code) << c.program;
  EXPECT_EQ(Recorded(), "");  // the recorder never ran
}

TEST_F(ChildProgramTest, ArgumentListTooLongIs8) {
  EXPECT_EQ(RunChildProgram(recorder_, {std::string(200000, 'x')}), 8);
  EXPECT_EQ(Recorded(), "");
}

}  // namespace
