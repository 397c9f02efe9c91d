/*
 * Gives each test its own temporary directory as GameDir, a headless console without keys and a
 * virtual clock with a fixed start. TearDown brings back the real clock and deletes the directory.
 * The using directive at the end puts the helpers in reach without a prefix, so a source that also
 * includes file_bytes.h would find calls such as ReadBytes ambiguous.
 */
#pragma once
// A fresh game directory per test, and the byte-level file helpers the
// shell tests share.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/gamedir.h"
#include "display/console.h"
#include "platform/clock.h"

namespace shelltest {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  // Keeps the low eight bits of each draw; the standard fixes the output of mt19937, so a seed
  // gives the same bytes with every library.
  for (auto& x : b) x = uint8_t(gen());
  return b;
}

inline Bytes BytesOf(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return Bytes(b, b + n);
}

// Row text of the headless screen with trailing spaces removed.
inline std::string Row(int row) {
  std::string s = ScreenRowText(row);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Takes the column first and counts from 1, while cells is indexed by row first and from 0.
inline uint8_t AttrAt(int column, int row) { return Console.cells[row - 1][column - 1].attr; }
inline uint8_t CharAt(int column, int row) { return Console.cells[row - 1][column - 1].ch; }

class GameDirTest : public ::testing::Test {
 protected:
  std::string dir;  // ends in "/"

  void SetUp() override {
    char tmpl[] = "/tmp/vale-shell-XXXXXX";
    // mkdtemp writes the final name into tmpl, which is why it is an array and not a pointer to a
    // literal.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    // The closing slash lets Path join names by plain concatenation.
    dir = std::string(tmpl) + "/";
    GameDir = dir;
    StartHeadlessConsole();
    ClearHeadlessKeys();
    UseVirtualClock(ClockTime{2026, 5, 21, 15, 7, 0, 0});
  }
  void TearDown() override {
    UseRealClock();
    std::filesystem::remove_all(dir);
  }
  std::string Path(const std::string& name) const { return dir + name; }
};

}  // namespace shelltest

using namespace shelltest;
