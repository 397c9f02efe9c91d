#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/program.h"

namespace {

TEST(ProgramDirTest, DirectoryPartOfAPath) {
  struct {
    const char* path;
    const char* dir;
  } cases[] = {
      {"/home/bbs/vale/V2CFG", "/home/bbs/vale/"},
      {"/V2CFG", "/"},
      {"/a/b/", "/a/b/"},
      {"V2CFG", "/"},
      {"", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(DirectoryOfPath(c.path), c.dir) << c.path;
}

TEST(ProgramDirTest, IsTheDirectoryOfTheRunningProgram) {
  const std::string d = ProgramDir();
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(d.back(), '/');
  EXPECT_TRUE(std::filesystem::equivalent(d, VALE_BIN_DIR));
  EXPECT_TRUE(std::filesystem::exists(d + "unit_platform"));
}

}  // namespace
