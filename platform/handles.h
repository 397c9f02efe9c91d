#pragma once
// The descriptor helpers that the parts of the file layer share: refusals
// with their reason, opening a descriptor, checking it is a data file.
// Internal to platform/.
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/dosfile.h"
#include "platform/refusals.h"

namespace dosfs {

struct ModeRule;

// open(2) with O_CLOEXEC, O_NOCTTY and O_NONBLOCK, retried on EINTR.
int OpenDescriptor(const std::string& path, int flags, mode_t perm = 0);
// Checks that fd is a regular file and fills dev/ino; error number or 0.
DosResult CheckRegular(int fd, uint64_t& dev, uint64_t& ino, const std::string& path);
// True while the name still names the file open on fd. A file replaced by
// rename between our open and our markers is a file being saved: the open
// is refused like one that met the saver's markers, and the retry opens the
// new file.
bool StillNamed(const std::string& path, uint64_t dev, uint64_t ino);
// Fills an open handle (and counts a compat open of this process).
void FillHandle(DosFile& f, int fd, const ModeRule& rule, uint64_t dev, uint64_t ino, const std::string& path);
// Error 3 instead of 2 when the directory of a missing name is missing too.
DosResult NotFoundError(const std::string& path, int err);
// fsync of the directory that holds path, so a new name is on the disk.
void SyncDirectoryOf(const std::string& path);
// Reads count bytes unless the end of the file comes first: from the file
// position, or from `position` when it is 0 or more (pread, the position
// left alone). 0 or the DOS error.
int ReadAll(int fd, void* buf, uint32_t count, int64_t position, uint32_t& got);
// 0666 less the umask.
mode_t DefaultFileMode();

}  // namespace dosfs
