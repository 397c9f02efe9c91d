#include "world/screenfiles.h"

#include <filesystem>
#include <system_error>

#include "common/files.h"
#include "common/share.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "world/mapscreen.h"

namespace {

constexpr int DiskWriteError = 101;

int WriteScreen(DosFile& f) {
  uint32_t written = 0;
  const int rc = DosWrite(f, &CurrentScreen, MapScreenSize, written);
  if (rc != 0) return rc;
  return written == uint32_t(MapScreenSize) ? 0 : DiskWriteError;
}

}  // namespace

bool MapRecordMissing(std::string_view file, int32_t n) {
  if (n < 1) return true;
  const std::string path(file);
  // A directory, a FIFO or a device is no file of screens; looking at the
  // name first keeps them from being opened at all.
  if (!DosNameExists(path)) return true;
  DosFile f;
  int rc = AccessRetry([&] { return DosOpen(path, DosReadDenyNone, f); });
  if (rc == 2 || rc == 3) return true;  // gone since
  if (rc != 0) return false;
  int64_t size = 0;
  rc = DosFileSize(f, size);
  DosClose(f);
  if (rc != 0) return false;
  return int64_t(n) > size / MapScreenSize;
}

int32_t AppendScreenToFile(const std::string& file) {
  DosFile f;
  int64_t size = 0;
  int rc = 0;
  if (FileExists(file)) {
    rc = AccessRetry([&] { return OpenShared(file, WriteDenyAll, f); });
    if (rc != 0) RuntimeError(rc);
    rc = DosFileSize(f, size);
    if (rc != 0) RuntimeError(rc);
  } else {
    SetShareMode(WriteDenyAll);
    rc = DosCreate(file, f);
    if (rc != 0) RuntimeError(rc);
  }
  // A cut record at the end is overwritten, as the record count leaves it out.
  const int64_t records = size / MapScreenSize;
  rc = DosSeek(f, records * MapScreenSize);
  if (rc != 0) RuntimeError(rc);
  rc = AccessRetry([&] { return WriteScreen(f); });
  if (rc != 0) {
    // A full disk leaves no cut record behind; the screens before it stay.
    DosTruncate(f, size);
    DosClose(f);
    RuntimeError(rc);
  }
  rc = DosClose(f);
  if (rc != 0) RuntimeError(rc);
  return int32_t(records + 1);
}

std::string ShortestFileName(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path here = fs::canonical(fs::current_path(ec), ec);
  if (ec) return path;
  const fs::path target = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return path;
  // The kernel resolves ".." on the real directories, so a name relative to
  // the canonical current directory reaches the same file.
  const std::string relative = target.lexically_relative(here).string();
  if (relative.empty() || relative.size() >= path.size()) return path;
  return relative;
}
