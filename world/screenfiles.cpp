#include "world/screenfiles.h"

#include "common/files.h"
#include "common/recordfile.h"
#include "common/retry.h"
#include "common/sharemode.h"
#include "display/chooser.h"
#include "display/console.h"
#include "display/writer.h"
#include "platform/doserrors.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "platform/program.h"
#include "text/text.h"
#include "world/mapscreen.h"

bool MapRecordMissing(std::string_view file, int32_t n) {
  if (n < 1) return true;
  const std::string path(file);
  // A directory, a FIFO or a device is no file of screens; looking at the
  // name first keeps them from being opened at all.
  if (!DosNameExists(path)) return true;
  DosFile f;
  DosResult rc = AccessRetry([&] { return DosOpen(path, DosReadDenyNone, f); });
  if (rc == DosFileNotFound || rc == DosPathNotFound) return true;  // gone since
  if (rc != 0) return false;
  int64_t records = 0;
  rc = CountRecords(f, MapScreenSize, records);
  DosClose(f);
  if (rc != 0) return false;
  return int64_t(n) > records;
}

DosResult AppendScreenToFile(const std::string& file, const MapScreen& screen, int32_t& n) {
  DosFile f;
  // Whether the file is there is decided by the open itself: a file that
  // another program holds denying reads is there and is waited for (a save
  // of V2CFG waits until it is free), never taken for a missing one and
  // created anew over its screens.
  DosResult rc = NamedFileRetry([&] { return OpenShared(file, WriteDenyAll, f); });
  if (rc == DosFileNotFound) {
    // A new file appears only whole, holding its first record: a crash or
    // a full disk leaves no empty file that a later extract would append to.
    rc = CreateWholeFile(file, &screen, MapScreenSize);
    if (rc == 0) {
      n = 1;
      return 0;
    }
    // Made by another program meanwhile: appended to like any other.
    if (rc == DosAccessDenied && rc.why.kind == DosRefusalKind::Exists)
      rc = NamedFileRetry([&] { return OpenShared(file, WriteDenyAll, f); });
  }
  if (rc != 0) return rc;
  // A cut record at the end is overwritten; a failed write leaves the file
  // at its old size.
  int64_t record = 0;
  rc = NamedFileRetry([&] { return AppendRecord(f, &screen, MapScreenSize, record); });
  const DosResult closeRc = DosClose(f);
  if (rc != 0) return rc;
  n = int32_t(record);
  return closeRc;
}

std::string FileProblemText(const std::string& file, const DosResult& rc) {
  const char* why = rc == DosAccessDenied ? DosRefusalText(rc.why.kind) : nullptr;
  if (why) return file + why;
  return file + ": " + DosErrorText(int16_t(rc.code));
}

std::string ScreenFileProblem(const std::string& file, int64_t& records) {
  records = 0;
  if (file.empty() || !DosNameTaken(file)) return "That file does not exist.";
  // A directory, a FIFO or a device is no file of screens; looking at the
  // name first keeps them from being opened at all.
  if (!DosNameExists(file)) return file + " is no file of screens.";
  DosFile f;
  DosResult rc = AccessRetry([&] { return DosOpen(file, DosReadDenyNone, f); });
  if (rc != 0) return FileProblemText(file, rc);
  rc = CountRecords(f, MapScreenSize, records);
  DosClose(f);
  return rc != 0 ? FileProblemText(file, rc) : std::string();
}

void ShowFileProblem(const std::string& text) {
  MoveCursor(3, 24);
  WriteCodes("`r0`4");
  ConsoleWriteText(std::string_view(text).substr(0, 62));  // raw: a name may hold a backtick
  WriteCodes(" `2(press a key)");
  ConsoleClearToEndOfLine();
  ReadKeyPair();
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
