#include "modinst/module_list.h"

#include <utility>
#include <vector>

#include "common/files.h"
#include "common/retry.h"
#include "common/sharedtext.h"
#include "display/writer.h"
#include "text/text.h"
#include "platform/doserrors.h"
#include "platform/dosfile.h"
#include "platform/exit.h"

namespace {

constexpr uint8_t CtrlZ = 0x1A;
constexpr uint32_t BlockBytes = 65536;
// A line longer than this cannot name a module (a name has at most 255
// characters); it is compared by its first bytes only, and copied whole.
constexpr size_t KeptLineBytes = 4096;

// Opening the list is fatal when it fails (a node holding it is waited for).
// It is read through the text driver, in bounded memory whatever its size.
void OpenList(SharedText& t, std::string_view file) {
  AssignShared(t, file);
  const DosResult rc = AccessRetry([&] { return SharedOpenRead(t); });
  if (rc != 0) RuntimeErrorExit(rc, 1);
}

// Output of the rewrite, collected in blocks.
struct ListWriter {
  DosFile file;
  std::string block;
  DosResult rc;
};

void Emit(ListWriter& w, const char* data, size_t n) {
  w.block.append(data, n);
  if (w.block.size() < BlockBytes || w.rc != 0) return;
  uint32_t written = 0;
  w.rc = DosWrite(w.file, w.block.data(), uint32_t(w.block.size()), written);
  if (w.rc == 0 && written != w.block.size()) w.rc = DiskWriteError;
  w.block.clear();
}

DosResult FinishWriter(ListWriter& w) {
  if (w.rc == 0 && !w.block.empty()) {
    uint32_t written = 0;
    w.rc = DosWrite(w.file, w.block.data(), uint32_t(w.block.size()), written);
    if (w.rc == 0 && written != w.block.size()) w.rc = DiskWriteError;
  }
  if (w.rc == 0) w.rc = DosFlush(w.file);
  const DosResult closed = DosClose(w.file);
  return w.rc != 0 ? w.rc : closed;
}

[[noreturn]] void ListFailed(const std::string& scratch, const DosResult& rc) {
  if (!scratch.empty()) DosDelete(scratch);
  RuntimeErrorExit(rc, 1);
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
  if (wanted.empty() || FileStateOf(file) != FileState::Present) return 0;
  SharedText t;
  OpenList(t, file);
  int32_t found = 0;
  for (int32_t n = 1; found == 0 && !SharedEof(t); ++n) {
    const std::string line = SharedReadLine(t, KeptLineBytes);
    if (line.size() < KeptLineBytes && VisibleModuleName(line) == wanted) found = n;
  }
  SharedClose(t);
  return found;
}

DosResult AppendModuleLine(std::string_view line, std::string_view file) {
  SharedText t;
  AssignShared(t, file);
  DosResult rc = AccessRetry([&] { return SharedOpenAppend(t); });
  if (rc != 0) return rc;
  const std::string text = std::string(line) + "\r\n";
  int64_t start = 0;
  rc = DosTell(t.file, start);
  uint32_t written = 0;
  if (rc == 0) rc = DosWrite(t.file, text.data(), uint32_t(text.size()), written);
  if (rc == 0 && written != text.size()) rc = DiskWriteError;
  if (rc == 0) rc = DosFlush(t.file);  // "installed" follows: the line is on the disk
  if (rc != 0 && written > 0) DosTruncate(t.file, start);  // no cut line stays behind
  SharedClose(t);
  return rc;
}

void DeleteLine(int32_t n, std::string_view file) {
  if (n < 1) return;
  const std::string name(file);
  SharedText r;
  OpenList(r, name);
  // The other lines go into a file of our own beside the list, created
  // exclusively (the temp.tmp of old), which then replaces the list whole.
  ListWriter w;
  DosResult rc = DosCreateTemp(name, w.file);
  if (rc != 0) {
    SharedClose(r);
    RuntimeErrorExit(rc, 1);
  }
  const std::string scratch = w.file.path;
  int32_t lines = 0;
  bool started = false, cr = false;
  int32_t at = 1;
  // Every line but line n, whole, each ended with CR LF; a lone CR stays.
  // The text is taken a buffer at a time, up to its first Ctrl-Z.
  const uint8_t* data = nullptr;
  for (size_t count; (count = SharedPeekSpan(r, data)) > 0;) {
    size_t i = 0;
    for (; i < count && data[i] != CtrlZ; ++i) {
      const uint8_t c = data[i];
      const bool keep = at != n;
      if (c == '\n') {
        if (keep) Emit(w, "\r\n", 2);
        cr = false;
        started = false;
        ++at;
        continue;
      }
      if (cr && keep) Emit(w, "\r", 1);
      cr = c == '\r';
      if (!cr && keep) Emit(w, reinterpret_cast<const char*>(&c), 1);
      started = true;
    }
    SharedSkip(r, i);
    if (i < count) break;  // the Ctrl-Z that ends the text
  }
  if (started) {
    if (at != n) {
      if (cr) Emit(w, "\r", 1);
      Emit(w, "\r\n", 2);
    }
    lines = at;
  } else {
    lines = at - 1;
  }
  if (lines == 0) lines = 1;  // at least one line is read: an empty file is one empty line
  SharedClose(r);
  rc = FinishWriter(w);
  if (rc != 0) ListFailed(scratch, rc);
  if (n > lines) {
    DosDelete(scratch);  // a line the file does not have: nothing changes
    return;
  }
  if (lines == 1) {
    // The list held this line alone: it goes, and with it the scratch file.
    DosDelete(scratch);
    rc = AccessRetry([&] { return DosDelete(name); });
    if (rc != 0 && rc != DosFileNotFound) RuntimeErrorExit(rc, 1);
    return;
  }
  rc = AccessRetry([&] { return DosRenameOver(scratch, name); });
  if (rc != 0) ListFailed(scratch, rc);
}
