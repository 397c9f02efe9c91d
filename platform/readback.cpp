/*
 * Vets the handle, then its mode, before dosfs::ReadAll reads at the position.
 */
#include "platform/readback.h"

#include "platform/handles.h"

DosResult DosReadBack(DosFile& f, int64_t position, void* buf, uint32_t count, uint32_t& got) {
  got = 0;
  if (f.fd < 0) return DosInvalidHandle;
  // A negative position also gives error 5.
  if (f.mode != DosWriteDenyAll || position < 0) return dosfs::Refuse(DosRefusalKind::AccessMode, f.path);
  return dosfs::ReadAll(f.fd, buf, count, position, got);
}
