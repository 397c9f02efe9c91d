#pragma once
#include <cstdint>

#include "platform/dosfile.h"

// Reads through a handle opened write, deny all (DosWriteDenyAll), whose
// DOS mode refuses reads: a record that must be merged with what is on disk
// is read and written back under that one open, so that no other open can
// change it in between. `count` bytes from `position` (the file position is
// left alone); fewer at the end of the file. 0, 5 for a handle of another
// mode, or the DOS error of the read.
DosResult DosReadBack(DosFile& f, int64_t position, void* buf, uint32_t count, uint32_t& got);
