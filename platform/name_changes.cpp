#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos_names.h"
#include "platform/dosfile.h"
#include "platform/handles.h"
#include "platform/share_markers.h"
#include "platform/update_lock.h"

// Delete, rename and whole-file replacement.

using namespace dosfs;

namespace {

// Holds an existing file under the create markers for a delete, rename or
// swap: 0 with fd set (fd -1 when the file cannot be opened to probe), 5 when
// another open holds it, 2/3 when it does not exist. The markers of `held`,
// our own handle of the file, step aside for the probe only, while ours
// already stand guard. A symbolic link is never followed: the link itself
// is what a delete removes, and nobody holds a link open.
DosResult HoldForChange(const std::string& path, int& fd, const DosFile* held = nullptr) {
  fd = -1;
  struct stat lst;
  if (lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) return 0;
  fd = OpenDescriptor(path, O_RDONLY | O_NOFOLLOW);
  if (fd < 0 && errno == EACCES) fd = OpenDescriptor(path, O_WRONLY | O_NOFOLLOW);
  if (fd < 0) {
    int err = errno;
    struct stat st;
    if (err == EACCES && lstat(path.c_str(), &st) == 0) {
      // Neither readable nor writable: nobody following the protocol can
      // hold it open either, so there is nothing to probe.
      return S_ISDIR(st.st_mode) ? Refuse(DosRefusalKind::Directory, path) : 0;
    }
    return NotFoundError(path, err);
  }
  uint64_t dev = 0, ino = 0;
  DosResult rc = CheckRegular(fd, dev, ino, path);
  if (rc == 0) {
    // A read lock needs read access; a write-only descriptor can only probe.
    int fl = fcntl(fd, F_GETFL);
    bool readable = fl >= 0 && (fl & O_ACCMODE) != O_WRONLY;
    if (readable && !PublishMarkers(fd, CompatRule.publish)) rc = Refuse(DosRefusalKind::Share, path);
  }
  if (rc == 0) {
    ParkMarkers(held);
    if (MarkersTaken(fd, CompatRule.probe)) rc = Refuse(DosRefusalKind::Share, path);
    UnparkMarkers(held);
  }
  if (rc != 0) {
    close(fd);
    fd = -1;
  }
  return rc;
}

DosResult RenameResolved(const std::string& src, std::string dst, const std::string& to) {
  struct stat sst, dstst;
  if (lstat(src.c_str(), &sst) != 0) return NotFoundError(src, errno);
  bool caseChangeOnly = false;
  if (lstat(dst.c_str(), &dstst) == 0) {
    // DOS refuses to rename onto an existing name, unless it is the same
    // file under another letter case (a rename that only changes the case).
    if (sst.st_dev != dstst.st_dev || sst.st_ino != dstst.st_ino)
      return Refuse(S_ISLNK(dstst.st_mode) ? DosRefusalKind::SymbolicLink : DosRefusalKind::Exists, dst);
    caseChangeOnly = true;
    dst = DirectoryOf(dst) + BaseOf(to);
    if (dst == src) return 0;
  }
  int fd = -1;
  DosResult rc = 0;
  if (S_ISREG(sst.st_mode)) rc = HoldForChange(src, fd);
  if (rc != 0) return rc;
  if (caseChangeOnly) {
    if (rename(src.c_str(), dst.c_str()) != 0) rc = NotFoundError(dst, errno);
  } else if (renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) != 0) {
    rc = NotFoundError(dst, errno);
    if (errno == EINVAL || errno == ENOSYS) {
      // A file system without RENAME_NOREPLACE: the name was free a moment ago.
      rc = rename(src.c_str(), dst.c_str()) == 0 ? 0 : NotFoundError(dst, errno);
    }
  }
  // The new name is on the disk before the caller goes on: a file that
  // names a state (a module's backup) must not vanish with a power loss.
  if (rc == 0) SyncDirectoryOf(dst);
  if (fd >= 0) close(fd);
  return rc;
}

DosResult RenameOverResolved(const std::string& src, const std::string& dst, const DosFile* held) {
  struct stat st;
  if (lstat(src.c_str(), &st) != 0) return NotFoundError(src, errno);
  // A link in the target's place is refused: renaming over it would drop
  // the link, and following it would write where it points.
  const bool exists = lstat(dst.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) return Refuse(DosRefusalKind::SymbolicLink, dst);
  if (exists && !S_ISREG(st.st_mode)) return Refuse(KindOfMode(st.st_mode), dst);
  int fd = -1;
  DosResult rc = 0;
  if (exists) {
    rc = HoldForChange(dst, fd, held);
    if (rc == DosFileNotFound) rc = 0;  // vanished meanwhile: nothing to guard
    // The new file takes the owner (where we may give it) and the permission
    // bits of the one it replaces, so nodes running as another user can
    // still open it after a sysop's tool replaced it.
    if (rc == 0) {
      if (chown(src.c_str(), st.st_uid, st.st_gid) != 0) {
        // Not ours to give away: the file stays ours, with the old bits.
      }
      chmod(src.c_str(), st.st_mode & 07777);
    }
  }
  size_t heldUpdate = 0;
  const int updateFd = rc == 0 ? LockForReplacement(src, dst, heldUpdate) : -1;
  if (rc == 0 && rename(src.c_str(), dst.c_str()) != 0) rc = NotFoundError(dst, errno);
  if (updateFd >= 0) {
    if (rc == 0) MoveUpdateLock(updateFd, heldUpdate);
    close(updateFd);
  }
  if (rc == 0) SyncDirectoryOf(dst);
  if (fd >= 0) close(fd);
  return rc;
}

// The key of a rename's target: a name yet to be made is held under
// dosemu2's lower-case key as well.
void TakeTargetKeys(const std::string& dst, std::string& key, std::string& newKey) {
  key = NodeLockKey(dst);
  newKey = ExistsAsWritten(dst) ? std::string() : NodeLockKey(dst, true);
}

}  // namespace

DosResult DosDelete(const std::string& name) {
  std::string path = ResolveName(name);
  const std::string key = NodeLockKey(path);
  NodeLockMutex mutex;
  if (NodeLockTakeMutex(key, "", mutex) != 0) return Refuse(DosRefusalKind::Share, path);
  int fd = -1;
  DosResult rc = NodeLockOpenTaken(key) ? Refuse(DosRefusalKind::Share, path) : HoldForChange(path, fd);
  if (rc == 0 && unlink(path.c_str()) != 0) rc = DosErrorFromErrno(errno);
  if (fd >= 0) close(fd);
  NodeLockDropMutex(mutex);
  return rc;
}

DosResult DosRename(const std::string& from, const std::string& to) {
  const std::string src = ResolveName(from);
  const std::string dst = ResolveName(to);
  const std::string srcKey = NodeLockKey(src);
  std::string dstKey, dstNewKey;
  TakeTargetKeys(dst, dstKey, dstNewKey);
  // A rename holds the mutexes of both names (a new name's in its
  // dosemu2 spelling); the old name's "open" must be free.
  NodeLockMutex mutex;
  if (NodeLockTakeMutex(srcKey, dstNewKey.empty() ? dstKey : dstNewKey, mutex) != 0)
    return Refuse(DosRefusalKind::Share, src);
  DosResult rc = NodeLockOpenTaken(srcKey) ? Refuse(DosRefusalKind::Share, src) : RenameResolved(src, dst, to);
  NodeLockDropMutex(mutex);
  return rc;
}

DosResult DosRenameOver(const std::string& from, const std::string& to, const DosFile* held) {
  const std::string src = ResolveName(from);
  const std::string dst = ResolveName(to);
  std::string key, newKey;
  TakeTargetKeys(dst, key, newKey);
  // The swap is done under the target's mutex and refused while any other
  // holder (a node) has the target open.
  NodeLockMutex mutex;
  if (NodeLockTakeMutex(key, newKey, mutex) != 0) return Refuse(DosRefusalKind::Share, dst);
  DosResult rc = NodeLockOpenTaken(key, held ? &held->nodeLocks : nullptr) ? Refuse(DosRefusalKind::Share, dst)
                                                                     : RenameOverResolved(src, dst, held);
  NodeLockDropMutex(mutex);
  return rc;
}

DosResult DosReplaceFile(const std::string& name, const void* data, uint64_t size) {
  DosResult rc = DosRefuseLink(name);
  if (rc != 0) return rc;
  DosFile tmp;
  rc = DosCreateTemp(name, tmp);
  if (rc != 0) return rc;
  std::string tmpPath = tmp.path;
  const char* p = static_cast<const char*>(data);
  uint64_t done = 0;
  while (rc == 0 && done < size) {
    uint32_t chunk = size - done > (1u << 30) ? (1u << 30) : uint32_t(size - done);
    uint32_t written = 0;
    rc = DosWrite(tmp, p + done, chunk, written);
    done += written;
    if (rc == 0 && written < chunk) rc = DiskWriteError;
  }
  if (rc == 0) rc = DosFlush(tmp);
  DosResult closeRc = DosClose(tmp);
  if (rc == 0) rc = closeRc;
  if (rc == 0) rc = DosRenameOver(tmpPath, name);
  if (rc != 0) unlink(tmpPath.c_str());
  return rc;
}
