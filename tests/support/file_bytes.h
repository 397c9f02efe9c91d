#pragma once
// Whole files for tests, byte for byte, and scratch directories.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
}

inline void WriteBytes(const std::string& path, const Bytes& bytes) { WriteBytes(path, bytes.data(), bytes.size()); }

inline void WriteText(const std::string& path, const std::string& text) { WriteBytes(path, text.data(), text.size()); }

inline Bytes BytesOf(const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  return Bytes(b, b + n);
}

// The same seed gives the same bytes.
inline Bytes RandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = uint8_t(gen());
  return b;
}

// Anything of that name, a dangling link too.
inline bool PathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A fresh directory under /tmp, its name ending in "/".
inline std::string MakeTempDir() {
  char tmpl[] = "/tmp/vale-test-XXXXXX";
  char* d = mkdtemp(tmpl);
  return d ? std::string(d) + "/" : std::string();
}

// Removes a directory that MakeTempDir made, whatever its permission bits.
inline void RemoveTempDir(const std::string& dir) {
  if (dir.rfind("/tmp/vale-test-", 0) != 0) return;
  const std::string cmd = "chmod -R u+rwx '" + dir + "' 2>/dev/null; rm -rf '" + dir + "'";
  const int rc = std::system(cmd.c_str());
  (void)rc;
}
