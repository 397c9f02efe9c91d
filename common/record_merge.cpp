/*
 * Carries an editor's changes into a record that may have changed on disk since it was read.
 * WriteMergedRecordAt reads the current record into the caller's buffer, MergeEdits lays the
 * changes over it, and the buffer is written back. Changes are found by comparing the editor's two
 * copies, never the disk.
 */
#include "common/record_merge.h"

#include <cstring>
#include <vector>

#include "common/recordfile.h"
#include "platform/readback.h"

void MergeEdits(void* onDisk, const void* asRead, const void* edited, uint32_t size,
                std::span<const MergeField> fields) {
  uint8_t* out = static_cast<uint8_t*>(onDisk);
  const uint8_t* before = static_cast<const uint8_t*>(asRead);
  const uint8_t* after = static_cast<const uint8_t*>(edited);
  std::vector<bool> inField(size, false);
  for (const MergeField& field : fields) {
    for (uint32_t i = 0; i < field.count; ++i) {
      const uint32_t at = field.offset + i * field.size;
      if (at + field.size > size) continue;
      for (uint32_t b = at; b < at + field.size; ++b) inField[b] = true;
      // Byte by byte, an edit from 255 to 511 over 256 on disk would copy just the high byte and
      // leave 256.
      if (std::memcmp(before + at, after + at, field.size) != 0) std::memcpy(out + at, after + at, field.size);
    }
  }
  // Values skipped above for reaching past the record are merged here, bytewise.
  for (uint32_t b = 0; b < size; ++b)
    if (!inField[b] && before[b] != after[b]) out[b] = after[b];
}

DosResult WriteMergedRecordAt(DosFile& f, int64_t n, const void* asRead, const void* edited, void* merged,
                              uint32_t size, std::span<const MergeField> fields) {
  if (n < 1) return RangeCheckError;
  uint32_t got = 0;
  DosResult rc = DosReadBack(f, (n - 1) * int64_t(size), merged, size, got);
  if (rc != 0) return rc;
  if (got != size) return DiskReadError;
  MergeEdits(merged, asRead, edited, size, fields);
  return WriteRecordAt(f, n, merged, size);
}
