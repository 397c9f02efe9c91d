#pragma once
// Helpers of the MODINST and CLEARON tests: a fresh current directory per
// test, whole-file reads and writes, the rows of the headless screen, and a
// second process that holds a file open the way a node would.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/gamedir.h"
#include "display/console.h"
#include "platform/dosfile.h"
#include "tests/support/file_holder.h"

namespace programtest {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteAll(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
}

inline void WriteText(const std::string& path, const std::string& text) { WriteAll(path, text.data(), text.size()); }

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The headless screen's rows, trailing spaces dropped, empty rows kept.
inline std::vector<std::string> ScreenLines() {
  std::vector<std::string> rows;
  for (int y = 1; y <= ScreenRows; ++y) {
    std::string row = ScreenRowText(y);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    rows.push_back(row);
  }
  return rows;
}

// Whether the screen shows the text, also where it runs on over a row end.
inline bool ScreenShows(const std::string& text) {
  std::string all;
  for (int y = 1; y <= ScreenRows; ++y) all += ScreenRowText(y);
  return all.find(text) != std::string::npos;
}

// Each test runs in a fresh directory that is also the current directory,
// as the two programs expect, with the headless console.
class ProgramDirTest : public ::testing::Test {
 protected:
  std::string dir;
  std::string oldCwd;

  void SetUp() override {
    char tmpl[] = "/tmp/programtest.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    oldCwd = std::filesystem::current_path().string();
    std::filesystem::current_path(dir);
    GameDir.clear();
    StartHeadlessConsole();
  }
  void TearDown() override {
    std::filesystem::current_path(oldCwd);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

}  // namespace programtest
