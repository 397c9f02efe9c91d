// screendump: shows what the writer makes of a file.
//   screendump --codes FILE   each line through WriteLineCodes
//   screendump --chars FILE   every byte through WriteCharAnsi
//   screendump --text FILE    the file through the text file display
// Prints the final headless screen: 25 text rows (UTF-8), 25 rows of
// attribute bytes in hex, and "cursor X Y".

#include <cstdio>
#include <cstring>
#include <string>

#include "display/console.h"
#include "common/textfile.h"
#include "display/writer.h"

namespace {

bool ReadFile(const char* name, std::string& data) {
  FILE* f = std::fopen(name, "rb");
  if (!f) return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
  std::fclose(f);
  return true;
}

int Usage() {
  std::fputs("usage: screendump --codes FILE | --chars FILE | --text FILE\n", stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return Usage();
  std::string mode = argv[1];
  const char* file = argv[2];
  StartHeadlessConsole();
  ResetAnsiState();

  if (mode == "--codes" || mode == "--chars") {
    std::string data;
    if (!ReadFile(file, data)) {
      std::fprintf(stderr, "screendump: cannot read %s\n", file);
      return 1;
    }
    if (mode == "--codes") {
      size_t start = 0;
      while (start < data.size()) {
        size_t end = data.find('\n', start);
        bool last = end == std::string::npos;
        if (last) end = data.size();
        std::string line = data.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 255) line.resize(255);
        WriteLineCodes(line);
        start = end + 1;
      }
    } else {
      for (char c : data) WriteCharAnsi(uint8_t(c));
    }
  } else if (mode == "--text") {
    // ---- text file display: this branch belongs to the text file display ----
    ShowTextFile(file, false);
    // ---- end of the text file display branch ----
  } else {
    return Usage();
  }
  std::string dump = ScreenDump();
  std::fwrite(dump.data(), 1, dump.size(), stdout);
  return 0;
}
