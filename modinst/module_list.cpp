#include "modinst/module_list.h"

#include <utility>
#include <vector>

#include "common/files.h"
#include "common/share.h"
#include "display/writer.h"
#include "text/text.h"
#include "platform/dosfile.h"
#include "platform/exit.h"

namespace {

constexpr const char* ScratchFile = "temp.tmp";

// Every line of a text file, whole (the list is rewritten from these, so no
// line is cut). Lines end at CR LF or a lone LF; the text ends at its first
// Ctrl-Z or its end. As with the text-file rules, at least one line is read,
// so an empty file is one empty line. Failing to open is fatal.
std::vector<std::string> ReadTextLines(std::string_view file) {
  SharedText t;
  AssignShared(t, file);
  const int rc = SharedOpenRead(t);
  if (rc != 0) RuntimeError(rc);
  std::string text;
  uint8_t ch = 0;
  while (SharedReadChar(t, ch)) text.push_back(char(ch));
  SharedClose(t);

  std::vector<std::string> lines;
  size_t start = 0;
  for (;;) {
    const size_t lf = text.find('\n', start);
    if (lf == std::string::npos) {
      if (start < text.size() || lines.empty()) lines.push_back(text.substr(start));
      return lines;
    }
    std::string line = text.substr(start, lf - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = lf + 1;
  }
}

void WriteAll(DosFile& f, const std::string& data) {
  uint32_t written = 0;
  int rc = DosWrite(f, data.data(), uint32_t(data.size()), written);
  if (rc == 0 && written != data.size()) rc = DiskWriteError;
  if (rc != 0) {
    DosClose(f);
    DeleteIfExists(ScratchFile);
    RuntimeError(rc);
  }
}

}  // namespace

std::string VisibleModuleName(std::string_view text) {
  std::string visible = StripCodes(text);
  const size_t first = visible.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  const size_t last = visible.find_last_not_of(' ');
  return visible.substr(first, last - first + 1);
}

int32_t FindLineContaining(std::string_view text, std::string_view file) {
  const std::string wanted = VisibleModuleName(text);
  if (wanted.empty() || !FileExists(file)) return 0;
  const std::vector<std::string> lines = ReadTextLines(file);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (VisibleModuleName(lines[i]) == wanted) return int32_t(i + 1);
  }
  return 0;
}

void DeleteLine(int32_t n, std::string_view file) {
  const std::vector<std::string> lines = ReadTextLines(file);
  if (n < 1 || size_t(n) > lines.size()) return;
  if (lines.size() == 1) {
    DeleteIfExists(file);
    DeleteIfExists(ScratchFile);
    return;
  }
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i + 1 == size_t(n)) continue;
    text += lines[i];
    text += "\r\n";
  }
  DosFile f;
  int rc = DosCreate(ScratchFile, f);
  if (rc != 0) RuntimeError(rc);
  WriteAll(f, text);
  rc = DosFlush(f);
  const int closed = DosClose(f);
  if (rc == 0) rc = closed;
  if (rc == 0) rc = DosRenameOver(ScratchFile, std::string(file));
  if (rc != 0) {
    DeleteIfExists(ScratchFile);
    RuntimeError(rc);
  }
}
