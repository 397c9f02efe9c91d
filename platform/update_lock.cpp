#include "platform/update_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/dosfile.h"
#include "platform/handles.h"
#include "platform/share_markers.h"

// The update lock: the marker byte B+4, locked for writing on a descriptor
// that publishes no share markers, so it meets only other updaters.

using namespace dosfs;

namespace {

struct HeldUpdate {
  int fd;
  uint64_t dev, ino;
};
std::vector<HeldUpdate> HeldUpdates;

bool LockUpdateMarker(int fd) {
  struct flock l = MarkerLock(F_WRLCK, {UpdateMarker, UpdateMarker});
  return fcntl(fd, F_OFD_SETLK, &l) == 0 || (errno != EAGAIN && errno != EACCES);
}

}  // namespace

DosResult DosTryUpdateLock(const std::string& name, DosUpdateLock& lock) {
  const std::string path = ResolveName(name);
  for (;;) {
    int fd = OpenDescriptor(path, O_RDWR | O_NOFOLLOW);
    if (fd < 0) return NotFoundError(path, errno);
    uint64_t dev = 0, ino = 0;
    DosResult rc = CheckRegular(fd, dev, ino, path);
    // Held by this process already (an update inside an update): the outer
    // lock stands guard, the inner one owns nothing.
    bool ours = false;
    for (const HeldUpdate& h : HeldUpdates) ours = ours || (h.dev == dev && h.ino == ino);
    if (rc == 0 && ours) {
      close(fd);
      lock = DosUpdateLock{};
      return 0;
    }
    if (rc == 0 && !LockUpdateMarker(fd)) rc = Refuse(DosRefusalKind::Updating, path);
    if (rc != 0) {
      close(fd);
      return rc;
    }
    // The updater before us may have replaced the file while we waited:
    // the lock must stand on the file the name now holds.
    if (!StillNamed(path, dev, ino)) {
      close(fd);
      continue;
    }
    HeldUpdates.push_back({fd, dev, ino});
    lock.fd = fd;
    lock.path = path;
    return 0;
  }
}

void DosUpdateUnlock(DosUpdateLock& lock) {
  if (lock.fd < 0) return;
  for (size_t i = 0; i < HeldUpdates.size(); ++i)
    if (HeldUpdates[i].fd == lock.fd) {
      HeldUpdates.erase(HeldUpdates.begin() + long(i));
      break;
    }
  close(lock.fd);
  lock = DosUpdateLock{};
}

namespace dosfs {

int LockForReplacement(const std::string& src, const std::string& dst, size_t& held) {
  struct stat st;
  if (stat(dst.c_str(), &st) != 0) return -1;
  for (size_t i = 0; i < HeldUpdates.size(); ++i) {
    const HeldUpdate& h = HeldUpdates[i];
    if (h.dev != uint64_t(st.st_dev) || h.ino != uint64_t(st.st_ino)) continue;
    int fd = OpenDescriptor(src, O_RDWR | O_NOFOLLOW);
    if (fd < 0) return -1;
    if (!LockUpdateMarker(fd)) {
      close(fd);
      return -1;
    }
    held = i;
    return fd;
  }
  return -1;
}

void MoveUpdateLock(int fd, size_t held) {
  HeldUpdate& h = HeldUpdates[held];
  struct stat st;
  if (fstat(fd, &st) != 0 || dup3(fd, h.fd, O_CLOEXEC) < 0) return;
  h.dev = uint64_t(st.st_dev);
  h.ino = uint64_t(st.st_ino);
}

}  // namespace dosfs
