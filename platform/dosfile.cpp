#include "platform/dosfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

DosRefusal LastRefusal;

namespace {

// The marker bytes of the share-mode protocol, far beyond any data.
constexpr off_t MarkerBase = off_t(0x7FFFFFFF00LL);
constexpr int HasRead = 0, DeniesWrite = 1, HasWrite = 2, DeniesRead = 3, UpdateMarker = 4;

// Every refusal with error 5 says why, so that only a share conflict is
// waited for and the others are reported at once.
int Refuse(DosRefusalKind kind, const std::string& path) {
  LastRefusal.kind = kind;
  LastRefusal.path = path;
  return DosAccessDenied;
}

DosRefusalKind KindOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return DosRefusalKind::Directory;
  if (S_ISFIFO(mode)) return DosRefusalKind::Fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return DosRefusalKind::Device;
  if (S_ISLNK(mode)) return DosRefusalKind::SymbolicLink;
  if (S_ISSOCK(mode)) return DosRefusalKind::Socket;
  return DosRefusalKind::Share;
}

// The update lock travels with a whole-file replacement (defined below).
int LockForReplacement(const std::string& src, const std::string& dst, size_t& held);
void MoveUpdateLock(int fd, size_t held);

struct MarkerRange {
  int first, last;  // marker byte offsets from MarkerBase, inclusive
};

struct ModeRule {
  DosOpenMode mode;
  int openFlags;
  MarkerRange publish;
  MarkerRange probe;
  bool canRead, canWrite;
};

// What each open mode does and denies (the create markers are the compat ones).
constexpr ModeRule ModeRules[] = {
    {DosReadDenyWrite, O_RDONLY, {HasRead, DeniesWrite}, {HasWrite, DeniesRead}, true, false},
    {DosWriteDenyAll, O_RDWR, {DeniesWrite, DeniesRead}, {HasRead, HasWrite}, false, true},
    {DosReadWriteCompat, O_RDWR, {HasRead, DeniesRead}, {HasRead, DeniesRead}, true, true},
    {DosReadDenyNone, O_RDONLY, {HasRead, HasRead}, {DeniesRead, DeniesRead}, true, false},
    {DosWriteDenyNone, O_RDWR, {HasWrite, HasWrite}, {DeniesWrite, DeniesWrite}, false, true},
    {DosReadWriteDenyAll, O_RDWR, {HasRead, DeniesRead}, {HasRead, DeniesRead}, true, true},
};
constexpr const ModeRule& CompatRule = ModeRules[2];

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

// Same-process compat opens: DOS admits two compat opens of one program.
struct CompatEntry {
  uint64_t dev, ino;
  int count;
};
std::vector<CompatEntry> CompatRegistry;

CompatEntry* FindCompat(uint64_t dev, uint64_t ino) {
  for (CompatEntry& e : CompatRegistry)
    if (e.dev == dev && e.ino == ino && e.count > 0) return &e;
  return nullptr;
}

void AddCompat(uint64_t dev, uint64_t ino) {
  if (CompatEntry* e = FindCompat(dev, ino)) {
    ++e->count;
    return;
  }
  for (CompatEntry& e : CompatRegistry)
    if (e.count == 0) {
      e = {dev, ino, 1};
      return;
    }
  CompatRegistry.push_back({dev, ino, 1});
}

void RemoveCompat(uint64_t dev, uint64_t ino) {
  if (CompatEntry* e = FindCompat(dev, ino)) --e->count;
}

bool ExistsAsWritten(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string LowerName(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

bool AllLowerCase(const char* s) {
  for (; *s; ++s)
    if (*s >= 'A' && *s <= 'Z') return false;
  return true;
}

// The entry of dir whose name equals name ignoring ASCII letter case.
bool FindEntryIgnoringCase(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool ok = false;
  std::string best;
  bool lower = false;
  while (struct dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      // Several spellings of one name: the lower-case one, as dosemu2
      // takes it, else the first in byte order, so the choice does not
      // depend on the directory's order.
      const bool isLower = AllLowerCase(e->d_name);
      if (!ok || (isLower && !lower) || (isLower == lower && best.compare(e->d_name) > 0)) {
        best = e->d_name;
        lower = isLower;
      }
      ok = true;
    }
  }
  closedir(d);
  if (ok) found = best;
  return ok;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int OpenDescriptor(const std::string& path, int flags, mode_t perm = 0) {
  // O_NONBLOCK keeps a FIFO or device name from hanging the open; it is
  // cleared again once the file is known to be a regular one.
  int fd;
  do {
    fd = open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, perm);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Checks that fd is a regular file and fills dev/ino; error number or 0.
int CheckRegular(int fd, uint64_t& dev, uint64_t& ino, const std::string& path) {
  struct stat st;
  if (fstat(fd, &st) != 0) return DosErrorFromErrno(errno);
  if (!S_ISREG(st.st_mode)) return Refuse(KindOfMode(st.st_mode), path);  // no data file
  dev = uint64_t(st.st_dev);
  ino = uint64_t(st.st_ino);
  int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return 0;
}

// Publishes the rule's markers on fd and probes for conflicts. A compat open
// while this process already holds the file in compat skips the probe.
int TakeShare(int fd, const ModeRule& rule, uint64_t dev, uint64_t ino, const std::string& path) {
  if (!PublishMarkers(fd, rule.publish)) return Refuse(DosRefusalKind::Share, path);
  if (rule.mode == DosReadWriteCompat && FindCompat(dev, ino)) return 0;
  if (MarkersTaken(fd, rule.probe)) return Refuse(DosRefusalKind::Share, path);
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

// Our own handle's markers step aside (and come back) around a probe.
void ParkMarkers(const DosFile* held) {
  if (!held || held->fd < 0) return;
  if (const ModeRule* r = FindRule(held->mode)) DropMarkers(held->fd, r->publish);
}

void UnparkMarkers(const DosFile* held) {
  if (!held || held->fd < 0) return;
  if (const ModeRule* r = FindRule(held->mode)) PublishMarkers(held->fd, r->publish);
}

// Error 3 instead of 2 when the directory of a missing name is missing too.
int NotFoundError(const std::string& path, int err) {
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

// Holds an existing file under the create markers for a delete, rename or
// swap: 0 with fd set (fd -1 when the file cannot be opened to probe), 5 when
// another open holds it, 2/3 when it does not exist. The markers of `held`,
// our own handle of the file, step aside for the probe only, while ours
// already stand guard. A symbolic link is never followed: the link itself
// is what a delete removes, and nobody holds a link open.
int HoldForChange(const std::string& path, int& fd, const DosFile* held = nullptr) {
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
  int rc = CheckRegular(fd, dev, ino, path);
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

// Case-insensitive wildcard match of DOS patterns: * any run, ? one char.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool WildMatch(const char* p, const char* s) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*s) {
    if (*p == '?' || (*p != '*' && *p && LowerAscii(*p) == LowerAscii(*s))) {
      ++p;
      ++s;
    } else if (*p == '*') {
      star = p++;
      resume = s;
    } else if (star) {
      p = star + 1;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}

bool PatternMatches(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*") return true;  // DOS: every name, with or without a dot
  return WildMatch(pattern.c_str(), name.c_str());
}

struct FindList {
  std::vector<std::string> names;
  size_t next = 0;
};

}  // namespace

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

std::string ResolveName(const std::string& name) {
  if (name.empty()) return name;
  if (ExistsAsWritten(name)) {
    // The lower-case spelling wins where both exist: the file a node opens.
    const std::string dir = DirectoryOf(name), base = BaseOf(name);
    const std::string lower = LowerName(base);
    if (lower != base && ExistsAsWritten(dir + lower)) return dir + lower;
    return name;
  }
  std::string done = name[0] == '/' ? "/" : "";
  size_t pos = name[0] == '/' ? 1 : 0;
  while (pos <= name.size()) {
    size_t slash = name.find('/', pos);
    std::string part = name.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    bool last = slash == std::string::npos;
    std::string candidate = done + part;
    if (!part.empty() && part != "." && part != ".." && !ExistsAsWritten(candidate)) {
      std::string found;
      // Not there in any case: the rest stays as written (a create makes it so).
      if (!FindEntryIgnoringCase(done, part, found)) return done + name.substr(pos);
      candidate = done + found;
    }
    if (last) return candidate;
    done = candidate + "/";
    pos = slash + 1;
  }
  return name;
}

int DosOpen(const std::string& name, DosOpenMode mode, DosFile& f) {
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
  int rc = fd < 0 ? NotFoundError(path, errno) : 0;
  uint64_t dev = 0, ino = 0;
  if (rc == 0) rc = CheckRegular(fd, dev, ino, path);
  if (rc == 0) rc = TakeShare(fd, *rule, dev, ino, path);
  if (rc == 0 && !StillNamed(path, dev, ino)) rc = Refuse(DosRefusalKind::Share, path);
  NodeLockHold hold;
  if (rc == 0 && !NodeLockTakeOpen(key, uint8_t(mode), hold)) rc = Refuse(DosRefusalKind::Share, path);
  NodeLockDropMutex(mutex);
  if (rc != 0) {
    if (fd >= 0) close(fd);  // drops any markers we published
    return rc;
  }
  FillHandle(f, fd, *rule, dev, ino, path);
  f.nodeLocks = hold;
  return 0;
}

int DosCreate(const std::string& name, DosFile& f) {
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
  int rc = fd < 0 ? NotFoundError(path, errno) : 0;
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

namespace {

// Removes the temporary files that saves of `base` left behind when their
// program was killed: a live save keeps its temporary file under the create
// markers, a dead one holds nothing. Files younger than a minute are spared,
// so a save between its create and its markers is never touched.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  std::string prefix = "." + base + ".";
  time_t now = time(nullptr);
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() != prefix.size() + 6 || n.compare(0, prefix.size(), prefix) != 0) continue;
    std::string path = dir + n;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > 60 &&
        !MarkersTaken(fd, CompatRule.publish))
      unlink(path.c_str());
    close(fd);
  }
  closedir(d);
}

}  // namespace

int DosCreateTemp(const std::string& besideName, DosFile& f) {
  std::string target = ResolveName(besideName);
  std::string base = BaseOf(target);
  if (base.size() > 200) base = "tmp";  // keep the temporary name within NAME_MAX
  RemoveStaleTemporaries(DirectoryOf(target), base);
  std::string tmpl = DirectoryOf(target) + "." + base + ".XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  int fd = mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) return NotFoundError(tmpl, errno);
  struct stat st;
  bool replaces = lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  // The new file keeps the owner (where we may set it, as root may) and the
  // permission bits of the one it replaces, so that the nodes, often running
  // as another user, can still open it.
  if (replaces && fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Not ours to give away: the new file stays ours, with the old bits.
  }
  fchmod(fd, replaces ? (st.st_mode & 07777) : DefaultFileMode());
  uint64_t dev = 0, ino = 0;
  int rc = CheckRegular(fd, dev, ino, buf.data());
  if (rc == 0) rc = PublishMarkers(fd, CompatRule.publish) ? 0 : Refuse(DosRefusalKind::Share, buf.data());
  if (rc != 0) {
    close(fd);
    unlink(buf.data());
    return rc;
  }
  FillHandle(f, fd, CompatRule, dev, ino, std::string(buf.data()));
  return 0;
}

int DosRead(DosFile& f, void* buf, uint32_t count, uint32_t& got) {
  got = 0;
  if (f.fd < 0) return DosInvalidHandle;
  if (!f.canRead) return Refuse(DosRefusalKind::AccessMode, f.path);
  char* p = static_cast<char*>(buf);
  while (got < count) {
    ssize_t n = read(f.fd, p + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EIO ? DiskReadError : DosErrorFromErrno(errno);
    }
    if (n == 0) break;
    got += uint32_t(n);
  }
  return 0;
}

int DosWrite(DosFile& f, const void* buf, uint32_t count, uint32_t& written) {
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

int DosSeek(DosFile& f, int64_t position) {
  if (f.fd < 0) return DosInvalidHandle;
  if (position < 0) return DosInvalidFunction;
  if (lseek(f.fd, off_t(position), SEEK_SET) < 0) return DosErrorFromErrno(errno);
  return 0;
}

int DosTell(DosFile& f, int64_t& position) {
  position = 0;
  if (f.fd < 0) return DosInvalidHandle;
  off_t p = lseek(f.fd, 0, SEEK_CUR);
  if (p < 0) return DosErrorFromErrno(errno);
  position = int64_t(p);
  return 0;
}

int DosFileSize(DosFile& f, int64_t& size) {
  size = 0;
  if (f.fd < 0) return DosInvalidHandle;
  struct stat st;
  if (fstat(f.fd, &st) != 0) return DosErrorFromErrno(errno);
  size = int64_t(st.st_size);
  return 0;
}

int DosTruncate(DosFile& f, int64_t size) {
  if (f.fd < 0) return DosInvalidHandle;
  if (!f.canWrite) return Refuse(DosRefusalKind::AccessMode, f.path);
  if (size < 0) return DosInvalidFunction;
  if (ftruncate(f.fd, off_t(size)) != 0) return DosErrorFromErrno(errno);
  return 0;
}

int DosFlush(DosFile& f) {
  if (f.fd < 0) return DosInvalidHandle;
  // Data that cannot reach the disk is a write fault, not a read error.
  if (fsync(f.fd) != 0) return errno == EIO ? DiskWriteError : DosErrorFromErrno(errno);
  return 0;
}

int DosClose(DosFile& f) {
  if (f.fd < 0) return DosInvalidHandle;
  if (f.mode == DosReadWriteCompat) RemoveCompat(f.dev, f.ino);
  int rc = close(f.fd) == 0 || errno == EINTR ? 0 : DosErrorFromErrno(errno);
  NodeLockRelease(f.nodeLocks);
  f = DosFile{};
  return rc;
}

int DosDelete(const std::string& name) {
  std::string path = ResolveName(name);
  const std::string key = NodeLockKey(path);
  NodeLockMutex mutex;
  if (NodeLockTakeMutex(key, "", mutex) != 0) return Refuse(DosRefusalKind::Share, path);
  int fd = -1;
  int rc = NodeLockOpenTaken(key) ? Refuse(DosRefusalKind::Share, path) : HoldForChange(path, fd);
  if (rc == 0 && unlink(path.c_str()) != 0) rc = DosErrorFromErrno(errno);
  if (fd >= 0) close(fd);
  NodeLockDropMutex(mutex);
  return rc;
}

namespace {

int RenameResolved(const std::string& src, std::string dst, const std::string& to) {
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
  int rc = 0;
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

int RenameOverResolved(const std::string& src, const std::string& dst, const DosFile* held) {
  struct stat st;
  if (lstat(src.c_str(), &st) != 0) return NotFoundError(src, errno);
  // A link in the target's place is refused: renaming over it would drop
  // the link, and following it would write where it points.
  const bool exists = lstat(dst.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) return Refuse(DosRefusalKind::SymbolicLink, dst);
  if (exists && !S_ISREG(st.st_mode)) return Refuse(KindOfMode(st.st_mode), dst);
  int fd = -1;
  int rc = 0;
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

int DosRename(const std::string& from, const std::string& to) {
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
  int rc = NodeLockOpenTaken(srcKey) ? Refuse(DosRefusalKind::Share, src) : RenameResolved(src, dst, to);
  NodeLockDropMutex(mutex);
  return rc;
}

int DosRenameOver(const std::string& from, const std::string& to, const DosFile* held) {
  const std::string src = ResolveName(from);
  const std::string dst = ResolveName(to);
  std::string key, newKey;
  TakeTargetKeys(dst, key, newKey);
  // The swap is done under the target's mutex and refused while any other
  // holder (a node) has the target open.
  NodeLockMutex mutex;
  if (NodeLockTakeMutex(key, newKey, mutex) != 0) return Refuse(DosRefusalKind::Share, dst);
  int rc = NodeLockOpenTaken(key, held ? &held->nodeLocks : nullptr) ? Refuse(DosRefusalKind::Share, dst)
                                                                     : RenameOverResolved(src, dst, held);
  NodeLockDropMutex(mutex);
  return rc;
}

int DosReplaceFile(const std::string& name, const void* data, uint64_t size) {
  int rc = DosRefuseLink(name);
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
  int closeRc = DosClose(tmp);
  if (rc == 0) rc = closeRc;
  if (rc == 0) rc = DosRenameOver(tmpPath, name);
  if (rc != 0) unlink(tmpPath.c_str());
  return rc;
}

int DosFindFirst(const std::string& pattern, DosFindState& st, std::string& name) {
  DosFindClose(st);
  std::string dir = DirectoryOf(pattern);
  std::string resolvedDir = dir.empty() ? dir : ResolveName(dir.substr(0, dir.size() - 1)) + "/";
  if (dir == "/") resolvedDir = dir;
  DIR* d = opendir(resolvedDir.empty() ? "." : resolvedDir.c_str());
  if (!d) {
    int err = DosErrorFromErrno(errno);
    return err == DosFileNotFound ? DosPathNotFound : err;
  }
  FindList* list = new FindList;
  st.dir = resolvedDir;
  st.pattern = BaseOf(pattern);
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    // Names starting with a dot are hidden on Linux (and our own temporary
    // files beside a data file); DOS searches for normal files skip them.
    if (n.empty() || n[0] == '.') continue;
    if (!PatternMatches(st.pattern, n)) continue;
    struct stat fs;
    if (stat((resolvedDir + n).c_str(), &fs) != 0 || !S_ISREG(fs.st_mode)) continue;
    list->names.push_back(n);
  }
  closedir(d);
  std::sort(list->names.begin(), list->names.end(), [](const std::string& a, const std::string& b) {
    int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
  st.handle = list;
  return DosFindNext(st, name);
}

int DosFindNext(DosFindState& st, std::string& name) {
  FindList* list = static_cast<FindList*>(st.handle);
  if (!list || list->next >= list->names.size()) return DosNoMoreFiles;
  name = list->names[list->next++];
  return 0;
}

void DosFindClose(DosFindState& st) {
  delete static_cast<FindList*>(st.handle);
  st.handle = nullptr;
}

bool DosSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(ResolveName(a).c_str(), &sa) != 0) return false;
  if (stat(ResolveName(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool DosNameExists(const std::string& name) {
  struct stat st;
  return stat(ResolveName(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DosNameTaken(const std::string& name) {
  struct stat st;
  return lstat(ResolveName(name).c_str(), &st) == 0;
}

int DosRefuseLink(const std::string& name) {
  const std::string path = ResolveName(name);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return Refuse(DosRefusalKind::SymbolicLink, path);
  return 0;
}

// The update lock: the marker byte B+4, locked for writing on a descriptor
// that publishes no share markers, so it meets only other updaters.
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

int DosTryUpdateLock(const std::string& name, DosUpdateLock& lock) {
  const std::string path = ResolveName(name);
  for (;;) {
    int fd = OpenDescriptor(path, O_RDWR | O_NOFOLLOW);
    if (fd < 0) return NotFoundError(path, errno);
    uint64_t dev = 0, ino = 0;
    int rc = CheckRegular(fd, dev, ino, path);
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

namespace {

// A file of ours that is renamed over a file whose update lock we hold
// takes the lock before the rename, so the new file is never unguarded; the
// lock of the old file is dropped only after the rename, when a waiter that
// gets it sees the name moved on. Returns the descriptor locking src, or -1.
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

// dup3 keeps the descriptor number that the caller's DosUpdateLock holds,
// and closes (unlocks) the replaced file's description in the same step.
void MoveUpdateLock(int fd, size_t held) {
  HeldUpdate& h = HeldUpdates[held];
  struct stat st;
  if (fstat(fd, &st) != 0 || dup3(fd, h.fd, O_CLOEXEC) < 0) return;
  h.dev = uint64_t(st.st_dev);
  h.ino = uint64_t(st.st_ino);
}

}  // namespace
