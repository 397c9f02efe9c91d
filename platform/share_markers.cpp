#include "platform/share_markers.h"

#include <cerrno>

#include "platform/compat_registry.h"
#include "platform/handles.h"

namespace dosfs {

const ModeRule* FindRule(DosOpenMode mode) {
  for (const ModeRule& r : ModeRules)
    if (r.mode == mode) return &r;
  return nullptr;
}

struct flock MarkerLock(short type, MarkerRange range) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = MarkerBase + range.first;
  l.l_len = range.last - range.first + 1;  // never 0: that would lock the whole file
  l.l_pid = 0;
  return l;
}

// Publishes our markers as shared read locks; false when a conflicting
// (write) lock of another program stands in the way. A file system without
// byte-range locks is like DOS without file sharing: opens go ahead.
bool PublishMarkers(int fd, MarkerRange range) {
  struct flock l = MarkerLock(F_RDLCK, range);
  if (fcntl(fd, F_OFD_SETLK, &l) == 0) return true;
  return errno != EAGAIN && errno != EACCES;
}

void DropMarkers(int fd, MarkerRange range) {
  struct flock l = MarkerLock(F_UNLCK, range);
  fcntl(fd, F_OFD_SETLK, &l);
}

// True when another open file description holds a lock on the range.
bool MarkersTaken(int fd, MarkerRange range) {
  struct flock l = MarkerLock(F_WRLCK, range);
  if (fcntl(fd, F_OFD_GETLK, &l) != 0) return false;  // no lock support: nothing to honour
  return l.l_type != F_UNLCK;
}

// Publishes the rule's markers on fd and probes for conflicts. A compat open
// while this process already holds the file in compat skips the probe.
DosResult TakeShare(int fd, const ModeRule& rule, uint64_t dev, uint64_t ino, const std::string& path) {
  if (!PublishMarkers(fd, rule.publish)) return Refuse(DosRefusalKind::Share, path);
  if (rule.mode == DosReadWriteCompat && HoldsCompat(dev, ino)) return 0;
  if (MarkersTaken(fd, rule.probe)) return Refuse(DosRefusalKind::Share, path);
  return 0;
}

// Our own handle's markers step aside (and come back) around a probe.
void ParkMarkers(const DosFile* held) {
  if (!held || held->fd < 0) return;
  if (const ModeRule* r = FindRule(held->mode)) DropMarkers(held->fd, r->publish);
}

void UnparkMarkers(const DosFile* held) {
  if (!held || held->fd < 0) return;
  if (const ModeRule* r = FindRule(held->mode)) PublishMarkers(held->fd, r->publish);
}

}  // namespace dosfs
