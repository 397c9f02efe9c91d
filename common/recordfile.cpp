#include "common/recordfile.h"

#include <cstdint>
#include <system_error>

#include "common/retry.h"
#include "common/sharemode.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "text/text.h"

namespace {

std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A short read names the file and its size, for the run-time error report.
int ShortRead(DosFile& f, int64_t n, uint32_t size) {
  int64_t bytes = 0;
  if (DosFileSize(f, bytes) == 0 && bytes <= INT32_MAX) {
    const std::string sized = BaseName(f.path) + " is " + FormatCommas(int32_t(bytes)) + " bytes, ";
    NoteRuntimeErrorCause(DiskReadError, n == 1 ? sized + "shorter than one record (" +
                                                      FormatCommas(int32_t(size)) + " bytes)"
                                                : sized + "too short for record " + FormatCommas(int32_t(n)) +
                                                      " of " + FormatCommas(int32_t(size)) + " bytes");
  }
  return DiskReadError;
}

}  // namespace

int ReadRecordAt(DosFile& f, int64_t n, void* records, uint32_t size, uint32_t count) {
  if (n < 1) return DiskReadError;
  int rc = DosSeek(f, (n - 1) * int64_t(size));
  if (rc != 0) return rc;
  const uint32_t bytes = size * count;
  uint32_t got = 0;
  rc = DosRead(f, records, bytes, got);
  if (rc != 0) return rc;
  return got == bytes ? 0 : ShortRead(f, n, size);
}

int WriteRecordAt(DosFile& f, int64_t n, const void* records, uint32_t size, uint32_t count) {
  if (n < 1) return RangeCheckError;
  int rc = DosSeek(f, (n - 1) * int64_t(size));
  if (rc != 0) return rc;
  const uint32_t bytes = size * count;
  uint32_t written = 0;
  rc = DosWrite(f, records, bytes, written);
  if (rc != 0) return rc;
  return written == bytes ? 0 : DiskWriteError;
}

int CountRecords(DosFile& f, uint32_t size, int64_t& count) {
  count = 0;
  int64_t bytes = 0;
  const int rc = DosFileSize(f, bytes);
  if (rc == 0) count = bytes / size;
  return rc;
}

int AppendRecord(DosFile& f, const void* record, uint32_t size, int64_t& n) {
  int64_t bytes = 0;
  int rc = DosFileSize(f, bytes);
  if (rc != 0) return rc;
  n = bytes / size + 1;
  rc = WriteRecordAt(f, n, record, size);
  // Leave no cut record behind (a full disk); the records before it stay.
  if (rc != 0) DosTruncate(f, bytes);
  return rc;
}

int CreateWholeFile(const std::string& name, const void* data, uint32_t size) {
  DosFile temp;
  int rc = DosCreateTemp(name, temp);
  if (rc != 0) return rc;
  const std::string tempName = temp.path;
  uint32_t written = 0;
  rc = DosWrite(temp, data, size, written);
  if (rc == 0 && written < size) rc = DiskWriteError;
  if (rc == 0) rc = DosFlush(temp);
  const int closed = DosClose(temp);
  if (rc == 0) rc = closed;
  // A rename that never replaces: a file another program made meanwhile
  // under the name keeps its content.
  if (rc == 0) rc = DosRename(tempName, name);
  if (rc != 0) {
    const DosRefusal refusal = LastRefusal;  // why, for the caller
    DosDelete(tempName);
    LastRefusal = refusal;
  }
  return rc;
}

int ReadRecordFile(const std::string& name, void* record, uint32_t size) {
  DosFile f;
  int rc = DosOpenBrief(name, FileSharing.shareMode, f);
  if (rc != 0) return rc;
  rc = ReadRecordAt(f, 1, record, size);
  const int closeRc = DosClose(f);
  return rc != 0 ? rc : closeRc;
}

// Anything of the name counts: a directory or device named GAME.DAT is
// reported when it is opened, never replaced by a fresh file.
bool RecordFilePresent(const std::string& name) { return DosNameTaken(name); }

void LoadRecordFile(const std::string& name, void* record, uint32_t size) {
  int rc = AccessRetry([&] { return ReadRecordFile(name, record, size); });
  if (rc != 0) RuntimeError(rc);
}

void SaveRecordFile(const std::string& name, const void* record, uint32_t size) {
  int rc = SaveRetry([&] { return DosReplaceFile(name, record, size); });
  if (rc != 0) RuntimeError(rc);
}
