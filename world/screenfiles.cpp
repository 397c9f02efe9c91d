#include "world/screenfiles.h"

#include "common/recordfile.h"
#include "common/share.h"
#include "platform/doserrors.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "platform/program.h"
#include "world/mapscreen.h"

bool MapRecordMissing(std::string_view file, int32_t n) {
  if (n < 1) return true;
  const std::string path(file);
  // A directory, a FIFO or a device is no file of screens; looking at the
  // name first keeps them from being opened at all.
  if (!DosNameExists(path)) return true;
  DosFile f;
  int rc = AccessRetry([&] { return DosOpen(path, DosReadDenyNone, f); });
  if (rc == DosFileNotFound || rc == DosPathNotFound) return true;  // gone since
  if (rc != 0) return false;
  int64_t records = 0;
  rc = CountRecords(f, MapScreenSize, records);
  DosClose(f);
  if (rc != 0) return false;
  return int64_t(n) > records;
}

int32_t AppendScreenToFile(const std::string& file) {
  DosFile f;
  // Whether the file is there is decided by the open itself: a file that
  // another program holds denying reads is there and is waited for (a save
  // of V2CFG waits until it is free), never taken for a missing one and
  // created anew over its screens.
  int rc = SaveRetry([&] { return OpenShared(file, WriteDenyAll, f); });
  if (rc == DosFileNotFound) {
    // A new file appears only whole, holding its first record: a crash or
    // a full disk leaves no empty file that a later extract would append to.
    rc = CreateWholeFile(file, &CurrentScreen, MapScreenSize);
    if (rc == 0) return 1;
    // Made by another program meanwhile: appended to like any other.
    if (rc == DosAccessDenied && LastRefusal.kind == DosRefusalKind::Exists)
      rc = SaveRetry([&] { return OpenShared(file, WriteDenyAll, f); });
  }
  if (rc != 0) RuntimeError(rc);
  // A cut record at the end is overwritten; a failed write leaves the file
  // at its old size.
  int64_t n = 0;
  rc = SaveRetry([&] { return AppendRecord(f, &CurrentScreen, MapScreenSize, n); });
  if (rc != 0) {
    DosClose(f);
    RuntimeError(rc);
  }
  rc = DosClose(f);
  if (rc != 0) RuntimeError(rc);
  return int32_t(n);
}

std::string ShortestFileName(const std::string& path) {
  const std::string relative = PathFromCurrentDirectory(path);
  if (relative.empty() || relative.size() >= path.size()) return path;
  return relative;
}

std::string FieldFileName(const std::string& offered, const std::string& typed, size_t fieldLength) {
  if (offered.size() > fieldLength && typed == offered.substr(0, fieldLength)) return offered;
  return typed;
}
