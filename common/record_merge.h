#pragma once
#include <cstdint>
#include <span>

#include "platform/dosfile.h"

// Writing back an edited record that other programs (the game's nodes,
// CLEARON) may have changed since it was read: only what the editor changed
// goes over the record as it is on disk now.

// A field of a record for the merge: `count` values of `size` bytes each
// from `offset` on. A value is taken whole, so a number or a text the two
// sides both changed is never a mix of their bytes.
struct MergeField {
  uint32_t offset;
  uint32_t size;
  uint32_t count = 1;
};

// Makes `onDisk` the merge: each field value whose bytes in `edited` differ
// from `asRead` is copied whole from `edited`, and so is each byte outside
// the fields that differs; everything else stays as on disk.
void MergeEdits(void* onDisk, const void* asRead, const void* edited, uint32_t size,
                std::span<const MergeField> fields);

// Record n of a file opened write, deny all (no other open can change it
// meanwhile): reads the record as it is now, merges the edits into it
// (MergeEdits) and writes the result, which `merged` receives. 0, or the
// DOS error of the read (a record not whole in the file is a
// DiskReadError) or of the write.
DosResult WriteMergedRecordAt(DosFile& f, int64_t n, const void* asRead, const void* edited, void* merged,
                              uint32_t size, std::span<const MergeField> fields);
