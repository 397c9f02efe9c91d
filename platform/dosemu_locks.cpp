#include "platform/dosemu_locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/dos_names.h"
#include "platform/dosemu_state.h"

using namespace dosemu;

namespace {

void PauseBriefly() {
  struct timespec ms {0, 1000000};
  nanosleep(&ms, nullptr);
}

// Leaving: closing the directory drops its flock. Our link stays parked in
// the lock directory (see RootState); past MaxParked it goes at once, with
// the directory when it is the last member. A leaving node's rmdir of the
// directory fails while our link is in it, as it does for any member.
void Leave(Lock& l) {
  if (l.dirFd >= 0) close(l.dirFd);
  if (!l.dir.empty() && std::find(State.parked.begin(), State.parked.end(), l.dir) == State.parked.end()) {
    if (State.parked.size() < MaxParked) {
      State.parked.push_back(l.dir);
    } else {
      unlink((l.dir + "/" + State.member).c_str());
      rmdir(l.dir.c_str());  // fails while other members remain
    }
  }
  l = Lock{};
}

enum class JoinResult { Held, Busy, Broken };

JoinResult Broke() {
  State.joinErrno = errno ? errno : EIO;
  return JoinResult::Broken;
}

// The notice of a lock that could not be made (a full /tmp, a key longer
// than a file name may be).
void NoteBrokenJoin() {
  NoteUnusable(std::string("a lock could not be made: ") + std::strerror(State.joinErrno));
}

// A directory of ours in the root, with a unique name.
bool MakePrivateDir(const std::string& stem, std::string& path) {
  for (int i = 0; i < 100; ++i) {
    path = State.root + "/" + stem + "." + Random6();
    if (mkdir(path.c_str(), 0770) == 0) return true;
    if (errno != EEXIST) break;
  }
  path.clear();
  return false;
}

// Our member in our staging directory, made and locked when first needed.
bool HaveMember() {
  if (State.memberFd >= 0) return true;
  const std::string pid = std::to_string(State.pid);
  if (!MakePrivateDir("LCK.." + pid, State.staging)) return false;
  State.member = "LCK.." + pid + "_" + Random6();
  const std::string path = State.staging + "/" + State.member;
  State.memberFd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (State.memberFd >= 0 && flock(State.memberFd, LOCK_EX | LOCK_NB) == 0) return true;
  const int err = errno;
  if (State.memberFd >= 0) close(State.memberFd);
  State.memberFd = -1;
  unlink(path.c_str());
  rmdir(State.staging.c_str());
  State.staging.clear();
  errno = err;
  return false;
}

// Links our member into the directory open on dirFd. A directory that was
// removed after we opened it takes no new entry (ENOENT), so a link that
// is made is in the directory we hold the descriptor of.
bool LinkMember(int dirFd) {
  return linkat(AT_FDCWD, (State.staging + "/" + State.member).c_str(), dirFd, State.member.c_str(), 0) == 0;
}

// Links our member into a lock, which exists or is made now, and returns
// the descriptor of its directory (-1 on failure); the dead are collected
// on the way into an existing one. A new lock is a fresh directory of ours
// holding the link, renamed to the lock's name, so a lock directory never
// exists empty.
int EnterLock(const std::string& folderPath, const std::string& name, const std::string& dir) {
  for (int i = 0; i < 100; ++i) {
    int fd = OpenDir(dir);
    if (fd >= 0) {
      if (LinkMember(fd) || errno == EEXIST) {  // EEXIST: ours is in already
        CollectDead(fd, State.member);
        return fd;
      }
      const int err = errno;
      // ENOENT while our member is still there: the directory was removed.
      struct stat st;
      const bool removed = err == ENOENT && stat((State.staging + "/" + State.member).c_str(), &st) == 0;
      close(fd);
      if (!removed) return errno = err, -1;
      continue;  // removed by its last member meanwhile
    }
    if (errno != ENOENT) return -1;
    std::string fresh;
    if (!MakePrivateDir(name, fresh)) return -1;
    fd = OpenDir(fresh);
    if (fd < 0 || !LinkMember(fd)) {
      const int err = errno;
      if (fd >= 0) close(fd);
      rmdir(fresh.c_str());
      return errno = err, -1;
    }
    // The descriptor follows the directory through the rename; once named,
    // it holds our link, so nobody can remove or replace it.
    bool made = false;
    for (int j = 0; j < 100 && !made; ++j) {
      if (rename(fresh.c_str(), dir.c_str()) == 0) {
        made = true;
      } else if (errno != ENOENT || (mkdir(folderPath.c_str(), 0775) != 0 && errno != EEXIST)) {
        break;  // EEXIST, ENOTEMPTY: the lock appeared meanwhile; link into it
      }
    }
    if (made) return fd;
    const int err = errno;
    unlinkat(fd, State.member.c_str(), 0);
    close(fd);
    rmdir(fresh.c_str());
    if (err != EEXIST && err != ENOTEMPTY) return errno = err, -1;
  }
  errno = EBUSY;
  return -1;
}

// Joins the lock `name` of `folder` (dosemu2_ex or dosemu2_sh): our link
// is in it (parked there, or entered now), then the directory is flocked
// through the same descriptor, waiting briefly while it is busy.
JoinResult Join(const std::string& folder, const std::string& name, bool exclusive, Lock& out) {
  if (!HaveMember()) return Broke();
  const std::string folderPath = State.root + "/" + folder;
  Lock l;
  l.dir = folderPath + "/" + name;
  const auto parked = std::find(State.parked.begin(), State.parked.end(), l.dir);
  if (parked != State.parked.end()) {
    // Still there, unless someone removed the root's contents meanwhile.
    l.dirFd = OpenDir(l.dir);
    struct stat st;
    if (l.dirFd >= 0 && fstatat(l.dirFd, State.member.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      close(l.dirFd);
      l.dirFd = -1;
    }
    if (l.dirFd < 0) State.parked.erase(parked);
  }
  if (l.dirFd < 0) l.dirFd = EnterLock(folderPath, name, l.dir);
  if (l.dirFd < 0) return Broke();
  for (int i = 0;; ++i) {
    if (flock(l.dirFd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) break;
    if (errno != EWOULDBLOCK || i >= (exclusive ? MutexTries : ShareTries)) {
      const bool busy = errno == EWOULDBLOCK;
      State.joinErrno = errno;
      Leave(l);
      return busy ? JoinResult::Busy : JoinResult::Broken;
    }
    PauseBriefly();
  }
  out = l;
  return JoinResult::Held;
}

int NewSlot() {
  for (size_t i = 0; i < State.slots.size(); ++i)
    if (!State.slots[i].used) {
      State.slots[i].used = true;
      State.slots[i].count = 0;
      return int(i);
    }
  State.slots.emplace_back();
  State.slots.back().used = true;
  return int(State.slots.size() - 1);
}

void FreeSlot(int& slot) {
  if (slot < 0 || size_t(slot) >= State.slots.size()) return;
  Slot& s = State.slots[size_t(slot)];
  // Reverse order: "open" is the last taken and the first left.
  for (int i = s.count; i-- > 0;) Leave(s.locks[i]);
  s.count = 0;
  s.used = false;
  slot = -1;
}

// The directory's real path, kept while the same name still holds the same
// directory: a save checks it for every open.
const std::string* RealDirectory(const std::string& dir) {
  const std::string name = dir.empty() ? "." : dir;
  struct stat st;
  if (stat(name.c_str(), &st) != 0) return nullptr;
  if (name == State.lastDir && uint64_t(st.st_dev) == State.lastDev && uint64_t(st.st_ino) == State.lastIno)
    return &State.lastReal;
  char buf[PATH_MAX];
  if (!realpath(name.c_str(), buf)) return nullptr;
  State.lastDir = name;
  State.lastReal = buf;
  State.lastDev = uint64_t(st.st_dev);
  State.lastIno = uint64_t(st.st_ino);
  return &State.lastReal;
}

}  // namespace

std::string NodeLockKey(const std::string& path, bool created) {
  const size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
  std::string base = dosfs::BaseOf(path);
  if (created) base = dosfs::LowerName(base);
  const std::string* real = RealDirectory(slash == 0 ? std::string("/") : dir);
  std::string key = (real ? *real : dir) + "/" + base;
  if (key.compare(0, 2, "//") == 0) key.erase(0, 1);  // a file in the root directory
  std::replace(key.begin(), key.end(), '/', '\\');
  return key;
}

int NodeLockTakeMutex(const std::string& key, const std::string& second, NodeLockMutex& m) {
  m = NodeLockMutex{};
  if (!RootUsable()) return 0;
  std::string keys[2] = {key, second};
  if (keys[1].empty() || keys[1] == keys[0]) keys[1].clear();
  else if (keys[1] < keys[0]) std::swap(keys[0], keys[1]);  // one order for every taker
  for (int i = 0; i < 2; ++i) {
    if (keys[i].empty()) continue;
    Lock l;
    JoinResult r = Join("dosemu2_ex", keys[i], true, l);
    if (r == JoinResult::Busy) {
      NodeLockDropMutex(m);
      return 5;
    }
    if (r == JoinResult::Broken) {
      NoteBrokenJoin();
      NodeLockDropMutex(m);
      return 0;
    }
    m.slots[i] = NewSlot();
    Slot& s = State.slots[size_t(m.slots[i])];
    s.locks[s.count++] = l;
  }
  return 0;
}

void NodeLockDropMutex(NodeLockMutex& m) {
  for (int& slot : m.slots) FreeSlot(slot);
}

namespace {

// What dosemu2's rules make of an open with the mode byte, from probes of
// the roles others hold: admitted (it takes its roles), tolerated (it takes
// only "open"), or refused.
enum class Verdict { Admitted, Tolerated, Refused };

struct OpenKind {
  bool reads, writes, compat, deniesRead, deniesWrite;
};

OpenKind KindOf(uint8_t modeByte) {
  const int access = modeByte & 0x0F;
  int share = (modeByte >> 4) & 7;
  if (share >= 5) share = 4;  // 5 to 7 act as deny none
  return {access == 0 || access == 2, access == 1 || access == 2, share == 0, share == 1 || share == 3,
          share == 1 || share == 2};
}

Verdict Decide(const std::string& key, const OpenKind& k) {
  const std::string base = State.root + "/dosemu2_sh/" + key;
  auto taken = [&](const char* role) { return Taken(base + role); };
  if (k.compat) {
    if (!taken(".noncompat")) return Verdict::Admitted;
    return !k.writes && !taken(".denyR") && !taken(".W") ? Verdict::Tolerated : Verdict::Refused;
  }
  const bool compatTaken = taken(".compat");
  const bool writeTaken = taken(".W");
  if (!compatTaken && !(k.reads && taken(".denyR")) && !(k.writes && taken(".denyW")) &&
      !(k.deniesRead && taken(".R")) && !(k.deniesWrite && writeTaken))
    return Verdict::Admitted;
  // A read that denies no reading still gets in beside compat openers, as
  // long as none of them writes.
  return !k.writes && !k.deniesRead && compatTaken && !writeTaken ? Verdict::Tolerated : Verdict::Refused;
}

}  // namespace

bool NodeLockTakeOpen(const std::string& key, uint8_t modeByte, NodeLockHold& hold) {
  hold = NodeLockHold{};
  if (!RootUsable()) return true;  // working without the scheme
  const OpenKind k = KindOf(modeByte);
  const Verdict v = Decide(key, k);
  if (v == Verdict::Refused) return false;

  const char* roles[6];
  int n = 0;
  if (v == Verdict::Admitted) {
    roles[n++] = k.compat ? ".compat" : ".noncompat";
    if (k.reads) roles[n++] = ".R";
    if (k.writes) roles[n++] = ".W";
    if (k.deniesRead) roles[n++] = ".denyR";
    if (k.deniesWrite) roles[n++] = ".denyW";
  }
  roles[n++] = "";  // "open", held by every opener
  hold.slot = NewSlot();
  for (int i = 0; i < n; ++i) {
    Lock l;
    JoinResult r = Join("dosemu2_sh", key + roles[i], false, l);
    if (r == JoinResult::Held) {
      Slot& s = State.slots[size_t(hold.slot)];
      s.locks[s.count++] = l;
      continue;
    }
    NodeLockRelease(hold);
    if (r == JoinResult::Busy) return false;
    NoteBrokenJoin();
    return true;
  }
  return true;
}

bool NodeLockKeepMutex(const std::string& key, uint8_t modeByte, NodeLockMutex& m, NodeLockHold& hold) {
  hold = NodeLockHold{};
  if (!RootUsable()) return true;  // working without the scheme
  if (Decide(key, KindOf(modeByte)) == Verdict::Refused) return false;
  hold.slot = m.slots[0];
  m.slots[0] = -1;
  return true;
}

void NodeLockRelease(NodeLockHold& hold) { FreeSlot(hold.slot); }

bool NodeLockOpenTaken(const std::string& key, const NodeLockHold* ours) {
  if (!RootUsable()) return false;
  const std::string dir = State.root + "/dosemu2_sh/" + key;
  Lock* own = nullptr;
  if (ours && ours->slot >= 0 && size_t(ours->slot) < State.slots.size()) {
    Slot& s = State.slots[size_t(ours->slot)];
    for (int i = 0; i < s.count; ++i)
      if (s.locks[i].dir == dir) own = &s.locks[i];
  }
  if (!own) return Taken(dir);
  // Our own handle holds "open" too. Under the key's mutex nobody can take
  // "open" meanwhile, so ours steps aside for the probe and comes back.
  flock(own->dirFd, LOCK_UN);
  const bool taken = Taken(dir);
  bool back = false;
  for (int i = 0; !back && i <= ShareTries; ++i) {
    back = flock(own->dirFd, LOCK_SH | LOCK_NB) == 0;
    if (!back) PauseBriefly();
  }
  return taken;
}
