#include "platform/dosfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/compat_registry.h"
#include "platform/dos_names.h"
#include "platform/handles.h"
#include "platform/share_markers.h"

namespace dosfs {

int OpenDescriptor(const std::string& path, int flags, mode_t perm) {
  // O_NONBLOCK keeps a FIFO or device name from hanging the open; it is
  // cleared again once the file is known to be a regular one.
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, perm);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Checks that fd is a regular file and fills dev/ino; error number or 0.
DosResult CheckRegular(int fd, uint64_t& dev, uint64_t& ino, const std::string& path) {
  struct stat st;
  if (fstat(fd, &st) != 0) return DosErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return Refuse(KindOfMode(st.st_mode), path);  // no data file
  dev = uint64_t(st.st_dev);
  ino = uint64_t(st.st_ino);
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return 0;
}

// True while the name still names the file open on fd. A file replaced by
// rename between our open and our markers is a file being saved: the open
// is refused like one that met the saver's markers, and the retry opens the
// new file.
bool StillNamed(const std::string& path, uint64_t dev, uint64_t ino) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && uint64_t(st.st_dev) == dev && uint64_t(st.st_ino) == ino;
}

void FillHandle(DosFile& f, int fd, const ModeRule& rule, uint64_t dev, uint64_t ino,
                const std::string& path) {
  f.fd = fd;
  f.mode = rule.mode;
  f.canRead = rule.canRead;
  f.canWrite = rule.canWrite;
  f.dev = dev;
  f.ino = ino;
  f.path = path;
  if (rule.mode == DosReadWriteCompat) AddCompat(dev, ino);
}

// Error 3 instead of 2 when the directory of a missing name is missing too.
DosResult NotFoundError(const std::string& path, int err) {
  if (err == ELOOP) return Refuse(DosRefusalKind::SymbolicLink, path);
  if (err == EACCES || err == EPERM || err == EROFS) return Refuse(DosRefusalKind::NoPermission, path);
  if (err == EISDIR) return Refuse(DosRefusalKind::Directory, path);
  int dos = DosErrorFromErrno(err);
  if (dos == DosAccessDenied) return Refuse(DosRefusalKind::Other, path);
  if (dos != DosFileNotFound) return dos;
  std::string dir = DirectoryOf(path);
  struct stat st;
  if (!dir.empty() && (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) return DosPathNotFound;
  return DosFileNotFound;
}

void SyncDirectoryOf(const std::string& path) {
  std::string dir = DirectoryOf(path);
  int fd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

mode_t DefaultFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace dosfs

using namespace dosfs;

int DosErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case ENOENT: case ENXIO: case ENODEV: return DosFileNotFound;
    case ENOTDIR: case ENAMETOOLONG: case ELOOP: return DosPathNotFound;
    case EMFILE: case ENFILE: return DosTooManyOpenFiles;
    case EACCES: case EPERM: case EROFS: case EISDIR: case EBUSY: case ETXTBSY:
    case EAGAIN: case EEXIST: case ENOTEMPTY: return DosAccessDenied;
    case EBADF: return DosInvalidHandle;
    case ENOMEM: return DosInsufficientMemory;
    case EINVAL: return DosInvalidFunction;
    case EXDEV: return DosNotSameDevice;
    case ENOSPC: case EDQUOT: case EFBIG: return DiskWriteError;
    case EIO: return DiskReadError;
    default: return DosGeneralFailure;  // shown as an unknown error
  }
}

namespace {

DosResult OpenExisting(const std::string& name, DosOpenMode mode, DosFile& f, bool brief) {
  const ModeRule* rule = FindRule(mode);
  if (!rule) return DosInvalidAccessCode;
  std::string path = ResolveName(name);
  const std::string key = NodeLockKey(path);
  NodeLockMutex mutex;
  if (NodeLockTakeMutex(key, "", mutex) != 0) return Refuse(DosRefusalKind::Share, path);
  // An open that may write never follows a symbolic link; reading through
  // one stays allowed, so a sysop may link a file that is only read.
  const int follow = rule->canWrite ? O_NOFOLLOW : 0;
  int fd = OpenDescriptor(path, rule->openFlags | follow);
  DosResult rc = fd < 0 ? NotFoundError(path, errno) : 0;
  uint64_t dev = 0, ino = 0;
  if (rc == 0) rc = CheckRegular(fd, dev, ino, path);
  if (rc == 0) rc = TakeShare(fd, *rule, dev, ino, path);
  if (rc == 0 && !StillNamed(path, dev, ino)) rc = Refuse(DosRefusalKind::Share, path);
  NodeLockHold hold;
  if (rc == 0 && !(brief ? NodeLockKeepMutex(key, uint8_t(mode), mutex, hold)
                         : NodeLockTakeOpen(key, uint8_t(mode), hold)))
    rc = Refuse(DosRefusalKind::Share, path);
  NodeLockDropMutex(mutex);
  if (rc != 0) {
    if (fd >= 0) close(fd);  // drops any markers we published
    return rc;
  }
  FillHandle(f, fd, *rule, dev, ino, path);
  f.nodeLocks = hold;
  return 0;
}

}  // namespace

DosResult DosOpen(const std::string& name, DosOpenMode mode, DosFile& f) { return OpenExisting(name, mode, f, false); }

DosResult DosOpenBrief(const std::string& name, DosOpenMode mode, DosFile& f) {
  return OpenExisting(name, mode, f, true);
}

DosResult DosCreate(const std::string& name, DosFile& f) {
  std::string path = ResolveName(name);
  // A file yet to be made is keyed by dosemu2 in lower case: both keys
  // are held while it appears under the name as written.
  const std::string key = NodeLockKey(path);
  NodeLockMutex mutex;
  if (NodeLockTakeMutex(key, ExistsAsWritten(path) ? std::string() : NodeLockKey(path, true), mutex) != 0)
    return Refuse(DosRefusalKind::Share, path);
  // No O_TRUNC: the file is emptied only after both schemes have admitted
  // us, so a create refused by another node's open leaves its data alone.
  int fd = OpenDescriptor(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0666);
  DosResult rc = fd < 0 ? NotFoundError(path, errno) : 0;
  uint64_t dev = 0, ino = 0;
  if (rc == 0) rc = CheckRegular(fd, dev, ino, path);
  if (rc == 0) rc = TakeShare(fd, CompatRule, dev, ino, path);
  NodeLockHold hold;
  if (rc == 0 && !NodeLockTakeOpen(key, uint8_t(DosReadWriteCompat), hold))
    rc = Refuse(DosRefusalKind::Share, path);
  if (rc == 0 && ftruncate(fd, 0) != 0) rc = DosErrorFromErrno(errno);
  NodeLockDropMutex(mutex);
  if (rc != 0) {
    NodeLockRelease(hold);
    if (fd >= 0) close(fd);
    return rc;
  }
  FillHandle(f, fd, CompatRule, dev, ino, path);
  f.nodeLocks = hold;
  return 0;
}

int dosfs::ReadAll(int fd, void* buf, uint32_t count, int64_t position, uint32_t& got) {
  got = 0;
  char* p = static_cast<char*>(buf);
  while (got < count) {
    const ssize_t n = position < 0 ? read(fd, p + got, count - got)
                                   : pread(fd, p + got, count - got, off_t(position) + off_t(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EIO ? DiskReadError : DosErrorFromErrno(errno);
    }
    if (n == 0) break;
    got += uint32_t(n);
  }
  return 0;
}

DosResult DosRead(DosFile& f, void* buf, uint32_t count, uint32_t& got) {
  got = 0;
  if (f.fd < 0) return DosInvalidHandle;
  if (!f.canRead) return Refuse(DosRefusalKind::AccessMode, f.path);
  return ReadAll(f.fd, buf, count, -1, got);
}

DosResult DosWrite(DosFile& f, const void* buf, uint32_t count, uint32_t& written) {
  written = 0;
  if (f.fd < 0) return DosInvalidHandle;
  if (!f.canWrite) return Refuse(DosRefusalKind::AccessMode, f.path);
  const char* p = static_cast<const char*>(buf);
  while (written < count) {
    ssize_t n = write(f.fd, p + written, count - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      // A full disk stores fewer bytes than asked: written says how many.
      return errno == EIO ? DiskWriteError : DosErrorFromErrno(errno);
    }
    if (n == 0) return DiskWriteError;
    written += uint32_t(n);
  }
  return 0;
}

DosResult DosSeek(DosFile& f, int64_t position) {
  if (f.fd < 0) return DosInvalidHandle;
  if (position < 0) return DosInvalidFunction;
  if (lseek(f.fd, off_t(position), SEEK_SET) < 0) return DosErrorFromErrno(errno);
  return 0;
}

DosResult DosTell(DosFile& f, int64_t& position) {
  position = 0;
  if (f.fd < 0) return DosInvalidHandle;
  off_t p = lseek(f.fd, 0, SEEK_CUR);
  if (p < 0) return DosErrorFromErrno(errno);
  position = int64_t(p);
  return 0;
}

DosResult DosFileSize(DosFile& f, int64_t& size) {
  size = 0;
  if (f.fd < 0) return DosInvalidHandle;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return DosErrorFromErrno(errno);
  size = int64_t(st.st_size);
  return 0;
}

DosResult DosTruncate(DosFile& f, int64_t size) {
  if (f.fd < 0) return DosInvalidHandle;
  if (!f.canWrite) return Refuse(DosRefusalKind::AccessMode, f.path);
  if (size < 0) return DosInvalidFunction;
  if (ftruncate(f.fd, off_t(size)) != 0) return DosErrorFromErrno(errno);
  return 0;
}

DosResult DosFlush(DosFile& f) {
  if (f.fd < 0) return DosInvalidHandle;
  // Data that cannot reach the disk is a write fault, not a read error.
  if (fsync(f.fd) != 0) return errno == EIO ? DiskWriteError : DosErrorFromErrno(errno);
  return 0;
}

DosResult DosClose(DosFile& f) {
  if (f.fd < 0) return DosInvalidHandle;
  if (f.mode == DosReadWriteCompat) RemoveCompat(f.dev, f.ino);
  DosResult rc = close(f.fd) == 0 || errno == EINTR ? 0 : DosErrorFromErrno(errno);
  NodeLockRelease(f.nodeLocks);
  f = DosFile{};
  return rc;
}
