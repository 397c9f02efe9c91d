// Fuzz target for the shared text driver: any bytes (Ctrl-Z, lone CR, lines
// over 255 characters, no final line end) are read line by line and byte by
// byte, and both readings must agree with a plain model of the text rules:
// the text ends at its first Ctrl-Z, a line at LF (a CR right before it is
// dropped), and a line keeps its first 255 characters. Then the lines are
// appended to a copy of the bytes, which must leave them readable again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <stdlib.h>

#include "common/sharedtext.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

std::vector<std::string> ModelLines(const std::string& bytes) {
  std::string text = bytes.substr(0, bytes.find('\x1A'));
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t lf = text.find('\n', pos);
    size_t end = lf == std::string::npos ? text.size() : lf;
    std::string line = text.substr(pos, end - pos);
    if (lf != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > 255) line.resize(255);
    lines.push_back(line);
    pos = lf == std::string::npos ? text.size() : lf + 1;
  }
  return lines;
}

void WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) abort();
  if (size && std::fwrite(data, 1, size, f) != size) abort();
  std::fclose(f);
}

std::vector<std::string> DriverLines(const std::string& path) {
  SharedText t;
  AssignShared(t, path);
  if (SharedOpenRead(t) != 0) abort();
  std::vector<std::string> lines;
  while (!SharedEof(t)) {
    lines.push_back(SharedReadLine(t));
    if (lines.size() > 1000000) abort();  // the reader must always move on
  }
  if (!SharedReadLine(t).empty()) abort();  // at the end: empty lines
  SharedClose(t);
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = fuzzscratch::ScratchDir("textdriver");
  const std::string path = dir + "TEXT.TXT";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  WriteBytes(path, data, size);

  std::vector<std::string> model = ModelLines(bytes);
  if (DriverLines(path) != model) abort();

  SharedText t;
  AssignShared(t, path);
  if (SharedOpenRead(t) != 0) abort();
  std::string chars;
  uint8_t ch;
  while (SharedReadChar(t, ch)) chars.push_back(char(ch));
  SharedClose(t);
  if (chars != bytes.substr(0, bytes.find('\x1A'))) abort();

  // Appending starts at the first Ctrl-Z of the last 128-byte block (the
  // file is cut there), else at the end.
  SharedText a;
  AssignShared(a, path);
  if (SharedOpenAppend(a) != 0) abort();
  SharedWriteLine(a, "appended");
  SharedClose(a);
  size_t lastBlock = size == 0 ? 0 : (size - 1) / 128 * 128;
  size_t mark = bytes.find('\x1A', lastBlock);
  std::string expected = (mark == std::string::npos ? bytes : bytes.substr(0, mark)) + "appended\r\n";
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) abort();
  std::string after;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) after.append(buf, n);
  std::fclose(f);
  if (after != expected) abort();
  return 0;
}
