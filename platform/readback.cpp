#include "platform/readback.h"

#include <cerrno>

#include <unistd.h>

int DosReadBack(DosFile& f, int64_t position, void* buf, uint32_t count, uint32_t& got) {
  got = 0;
  if (f.fd < 0) return DosInvalidHandle;
  if (f.mode != DosWriteDenyAll || position < 0) {
    LastRefusal = {DosRefusalKind::AccessMode, f.path};
    return DosAccessDenied;
  }
  char* p = static_cast<char*>(buf);
  while (got < count) {
    const ssize_t n = pread(f.fd, p + got, count - got, off_t(position) + off_t(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EIO ? DiskReadError : DosErrorFromErrno(errno);
    }
    if (n == 0) break;
    got += uint32_t(n);
  }
  return 0;
}
