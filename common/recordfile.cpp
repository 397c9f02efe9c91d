#include "common/recordfile.h"

#include <cstdint>
#include <system_error>

#include "common/retry.h"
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

DosResult ReadRecordAt(DosFile& f, int64_t n, void* records, uint32_t size, uint32_t count) {
  if (n < 1) return DiskReadError;
  DosResult rc = DosSeek(f, (n - 1) * int64_t(size));
  if (rc != 0) return rc;
  const uint32_t bytes = size * count;
  uint32_t got = 0;
  rc = DosRead(f, records, bytes, got);
  if (rc != 0) return rc;
  return got == bytes ? 0 : ShortRead(f, n, size);
}

DosResult WriteRecordAt(DosFile& f, int64_t n, const void* records, uint32_t size, uint32_t count) {
  if (n < 1) return RangeCheckError;
  DosResult rc = DosSeek(f, (n - 1) * int64_t(size));
  if (rc != 0) return rc;
  const uint32_t bytes = size * count;
  uint32_t written = 0;
  rc = DosWrite(f, records, bytes, written);
  if (rc != 0) return rc;
  return written == bytes ? 0 : DiskWriteError;
}

DosResult CountRecords(DosFile& f, uint32_t size, int64_t& count) {
  count = 0;
  int64_t bytes = 0;
  const DosResult rc = DosFileSize(f, bytes);
  if (rc == 0) count = bytes / size;
  return rc;
}

DosResult AppendRecord(DosFile& f, const void* record, uint32_t size, int64_t& n) {
  int64_t bytes = 0;
  DosResult rc = DosFileSize(f, bytes);
  if (rc != 0) return rc;
  n = bytes / size + 1;
  rc = WriteRecordAt(f, n, record, size);
  // Leave no cut record behind (a full disk); the records before it stay.
  if (rc != 0) DosTruncate(f, bytes);
  return rc;
}

DosResult CreateWholeFile(const std::string& name, const void* data, uint32_t size) {
  DosFile temp;
  DosResult rc = DosCreateTemp(name, temp);
  if (rc != 0) return rc;
  const std::string tempName = temp.path;
  uint32_t written = 0;
  rc = DosWrite(temp, data, size, written);
  if (rc == 0 && written < size) rc = DiskWriteError;
  if (rc == 0) rc = DosFlush(temp);
  const DosResult closed = DosClose(temp);
  if (rc == 0) rc = closed;
  // A rename that never replaces: a file another program made meanwhile
  // under the name keeps its content.
  if (rc == 0) rc = DosRename(tempName, name);
  if (rc != 0) DosDelete(tempName);
  return rc;
}

DosResult ReadRecordFile(const std::string& name, DosOpenMode mode, void* record, uint32_t size) {
  DosFile f;
  DosResult rc = DosOpenBrief(name, mode, f);
  if (rc != 0) return rc;
  rc = ReadRecordAt(f, 1, record, size);
  const DosResult closeRc = DosClose(f);
  return rc != 0 ? rc : closeRc;
}

// Anything of the name counts: a directory or device named GAME.DAT is
// reported when it is opened, never replaced by a fresh file.
bool RecordFilePresent(const std::string& name) { return DosNameTaken(name); }

bool LoadRecordFile(const std::string& name, DosOpenMode mode, void* record, uint32_t size) {
  // Whether the file is missing is decided after the read fails: a file that
  // is there but held against reading is waited for, and anything else of
  // the name is reported, never taken for a missing file.
  DosResult rc = AccessRetry([&] { return ReadRecordFile(name, mode, record, size); });
  if (rc != 0 && !RecordFilePresent(name)) return false;
  if (rc != 0) RuntimeError(rc);
  return true;
}

void SaveRecordFile(const std::string& name, const void* record, uint32_t size) {
  DosResult rc = SaveRetry([&] { return DosReplaceFile(name, record, size); });
  if (rc != 0) RuntimeError(rc);
}
