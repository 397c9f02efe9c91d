#include "common/recordfile.h"

#include <system_error>

#include "common/share.h"
#include "platform/dosfile.h"
#include "platform/exit.h"

int ReadRecordFile(const std::string& name, void* record, uint32_t size) {
  DosFile f;
  int rc = DosOpen(name, ShareMode, f);
  if (rc != 0) return rc;
  uint8_t* at = static_cast<uint8_t*>(record);
  uint32_t total = 0;
  while (rc == 0 && total < size) {
    uint32_t got = 0;
    rc = DosRead(f, at + total, size - total, got);
    if (got == 0) break;
    total += got;
  }
  int closeRc = DosClose(f);
  if (rc != 0) return rc;
  if (total < size) return DiskReadError;
  return closeRc;
}

bool RecordFilePresent(const std::string& name) { return DosNameExists(name); }

void LoadRecordFile(const std::string& name, void* record, uint32_t size) {
  int rc = AccessRetry([&] { return ReadRecordFile(name, record, size); });
  if (rc != 0) RuntimeError(rc);
}

void SaveRecordFile(const std::string& name, const void* record, uint32_t size) {
  int rc = AccessRetry([&] { return DosReplaceFile(name, record, size); });
  if (rc != 0) RuntimeError(rc);
}
