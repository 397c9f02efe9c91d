#pragma once
// The fixture of the file layer's tests: a fresh directory per test, and the
// ways a file is opened, as the lock holder names them.
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dosfile.h"
#include "tests/support/file_bytes.h"

namespace testing_files {

class DosDirTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeTempDir(); }
  void TearDown() override { RemoveTempDir(dir); }
  std::string dir;

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (struct dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The ways a file is opened, as the lock holder names them.
inline const char* const Modes[] = {"20", "11", "02", "40", "41", "12", "create"};
constexpr int ModeCount = 7;

// Whether a table of "Y" and "N" (first open in the rows, second in the
// columns) lets the second open in.
inline bool Allowed(const char* const table[], int first, int second) {
  return table[first][second * 3] == 'Y';
}

inline DosResult OpenHere(const std::string& path, int mode, DosFile& f) {
  std::string m = Modes[mode];
  if (m == "create") return DosCreate(path, f);
  return DosOpen(path, DosOpenMode(std::stoul(m, nullptr, 16)), f);
}

}  // namespace testing_files
