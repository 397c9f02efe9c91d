#include "platform/dosemu_locks.h"

#include <dirent.h>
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
#include <vector>

#include "platform/exit.h"

namespace {

// One joined lock: the lock directory under its flock, and our member file
// in it under its exclusive flock.
struct Lock {
  int dirFd = -1;
  int memberFd = -1;
  std::string dir;     // <root>/<folder>/<name>
  std::string member;  // LCK..<pid>_<6 characters>
};

// The locks of one open file ("open" and up to five roles) or one mutex.
struct Slot {
  bool used = false;
  int count = 0;
  Lock locks[6];
};

struct RootState {
  bool checked = false;
  bool usable = false;
  std::string root;
  std::string notice;
  std::vector<Slot> slots;
  uint64_t random = 0;
  int joinErrno = 0;  // why the last join broke
  std::string lastDir, lastReal;  // the last directory resolved to its real path
  uint64_t lastDev = 0, lastIno = 0;
};
RootState State;

// How long a busy lock is waited for, in tries 1 ms apart: a mutex is held
// only while a node opens or deletes a file; a role or "open" is busy only
// for the moment of another's probe.
constexpr int MutexTries = 2000;
constexpr int ShareTries = 50;

void PauseBriefly() {
  struct timespec ms {0, 1000000};
  nanosleep(&ms, nullptr);
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

// Six characters for the unique names of staging directories and members.
std::string Random6() {
  static const char chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  if (State.random == 0) {
    struct timespec t {};
    clock_gettime(CLOCK_REALTIME, &t);
    State.random = ((uint64_t(t.tv_nsec) << 20) ^ uint64_t(t.tv_sec) ^ (uint64_t(getpid()) << 40)) | 1;
  }
  std::string s(6, 'A');
  for (char& c : s) {
    State.random ^= State.random << 13;
    State.random ^= State.random >> 7;
    State.random ^= State.random << 17;
    c = chars[State.random % (sizeof chars - 1)];
  }
  return s;
}

void NoteUnusable(const std::string& why) {
  State.usable = false;
  if (!State.notice.empty()) return;
  State.notice = "Note: dosemu2's file locks in " + State.root + " could not be used (" + why +
                 "), so this run did not keep the game's nodes under dosemu2 out of the files it "
                 "opened. Run it as the user the nodes run as, or while no node is running.";
  SetExitNotice(State.notice);
}

// A set-uid dosemu2 keeps its locks in /tmp/dosemu2_<uid>_<euid>, owned by
// its own user: nodes started through it cannot be seen from here.
void NoteSetUidRoots(uid_t uid) {
  DIR* d = opendir("/tmp");
  if (!d) return;
  const std::string prefix = "dosemu2_" + std::to_string(uid) + "_";
  while (struct dirent* e = readdir(d)) {
    if (std::strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    const std::string path = std::string("/tmp/") + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    if (st.st_uid == geteuid() && access(path.c_str(), W_OK | X_OK) == 0) continue;
    State.notice = "Note: " + path + " holds the file locks of a set-uid dosemu2, which this "
                   "program may not join, so nodes started through it were not kept out of the "
                   "files this run opened.";
    SetExitNotice(State.notice);
    break;
  }
  closedir(d);
}

void RemoveDeadStaging();

// The root, checked once per run: a directory of ours that we may write.
bool RootUsable() {
  if (State.checked) return State.usable;
  State.checked = true;
  const char* chosen = std::getenv("VALE_DOSEMU2_ROOT");
  const bool standard = !chosen || !*chosen;
  State.root = standard ? "/tmp/dosemu2_" + std::to_string(getuid()) : std::string(chosen);
  struct stat st;
  if (lstat(State.root.c_str(), &st) != 0) {
    if (errno != ENOENT) return NoteUnusable(std::strerror(errno)), false;
    if (mkdir(State.root.c_str(), 0755) != 0 && errno != EEXIST)
      return NoteUnusable(std::string("cannot be made: ") + std::strerror(errno)), false;
    if (lstat(State.root.c_str(), &st) != 0) return NoteUnusable(std::strerror(errno)), false;
  }
  if (S_ISLNK(st.st_mode)) return NoteUnusable("it is a symbolic link"), false;
  if (!S_ISDIR(st.st_mode)) return NoteUnusable("it is not a directory"), false;
  if (st.st_uid != geteuid()) return NoteUnusable("it belongs to another user"), false;
  if (access(State.root.c_str(), W_OK | X_OK) != 0) return NoteUnusable("it cannot be written"), false;
  State.usable = true;
  if (standard) NoteSetUidRoots(getuid());
  RemoveDeadStaging();
  return true;
}

int OpenDir(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
}

// Taken: a fresh descriptor cannot get an exclusive flock at once. The
// probe leaves nothing behind; a missing lock is free.
bool Taken(const std::string& dir) {
  int fd = OpenDir(dir);
  if (fd < 0) return false;
  bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return taken;
}

// A member file nobody holds belongs to a holder that died.
bool MemberAlive(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  bool alive = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return alive;
}

bool IsMember(const char* name) { return std::strncmp(name, "LCK..", 5) == 0; }

void CollectDead(const std::string& dir, const std::string& ours) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (struct dirent* e = readdir(d)) {
    if (!IsMember(e->d_name) || ours == e->d_name) continue;
    const std::string path = dir + "/" + e->d_name;
    if (!MemberAlive(path)) unlink(path.c_str());
  }
  closedir(d);
}

// A joiner killed between making its staging directory and renaming it
// leaves the directory in the root. Once per run, those older than a
// minute whose members are all dead are removed: a live joiner's member is
// held, and its directory is moments old.
void RemoveDeadStaging() {
  DIR* d = opendir(State.root.c_str());
  if (!d) return;
  const time_t now = time(nullptr);
  while (struct dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == ".." || name == "dosemu2_ex" || name == "dosemu2_sh") continue;
    const std::string path = State.root + "/" + name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || now - st.st_mtime < 60) continue;
    DIR* inner = opendir(path.c_str());
    if (!inner) continue;
    std::vector<std::string> members;
    bool alive = false;
    while (struct dirent* m = readdir(inner)) {
      if (!IsMember(m->d_name)) continue;
      members.push_back(path + "/" + m->d_name);
      alive = alive || MemberAlive(members.back());
    }
    closedir(inner);
    if (alive) continue;
    for (const std::string& m : members) unlink(m.c_str());
    rmdir(path.c_str());
  }
  closedir(d);
}

std::string FolderOf(const std::string& dir) { return dir.substr(0, dir.rfind('/')); }

void Leave(Lock& l) {
  if (l.memberFd >= 0) {
    unlink((l.dir + "/" + l.member).c_str());
    close(l.memberFd);
  }
  rmdir(l.dir.c_str());  // fails while other members remain
  if (l.dirFd >= 0) close(l.dirFd);
  rmdir(FolderOf(l.dir).c_str());  // fails while other locks remain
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

// Joins the lock `name` of `folder` (dosemu2_ex or dosemu2_sh): our member
// is made in a private staging directory, which is renamed to the lock's
// name (so a lock directory never exists empty) or, when the lock exists,
// our member moves into it.
JoinResult Join(const std::string& folder, const std::string& name, bool exclusive, Lock& out) {
  const std::string folderPath = State.root + "/" + folder;
  const std::string lockPath = folderPath + "/" + name;
  std::string staging;
  for (int i = 0;; ++i) {
    staging = State.root + "/" + name + "." + Random6();
    if (mkdir(staging.c_str(), 0770) == 0) break;
    if (errno != EEXIST || i > 100) return Broke();
  }
  Lock l;
  l.dir = lockPath;
  l.member = "LCK.." + std::to_string(getpid()) + "_" + Random6();
  l.memberFd = open((staging + "/" + l.member).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    0600);
  if (l.memberFd < 0 || flock(l.memberFd, LOCK_EX | LOCK_NB) != 0) {
    State.joinErrno = errno ? errno : EIO;
    if (l.memberFd >= 0) close(l.memberFd);
    unlink((staging + "/" + l.member).c_str());
    rmdir(staging.c_str());
    return JoinResult::Broken;
  }
  bool joined = false, fresh = false;
  for (int i = 0; i < 1000 && !joined; ++i) {
    if (rename(staging.c_str(), lockPath.c_str()) == 0) {
      joined = fresh = true;
    } else if (errno == ENOENT) {
      if (mkdir(folderPath.c_str(), 0775) != 0 && errno != EEXIST) break;
    } else if (errno == EEXIST || errno == ENOTEMPTY) {
      if (rename((staging + "/" + l.member).c_str(), (lockPath + "/" + l.member).c_str()) == 0) {
        rmdir(staging.c_str());
        joined = true;
      } else if (errno != ENOENT) {
        break;  // the lock vanished meanwhile (ENOENT): start again
      }
    } else {
      break;
    }
  }
  if (!joined) {
    State.joinErrno = errno ? errno : EIO;
    unlink((staging + "/" + l.member).c_str());
    close(l.memberFd);
    rmdir(staging.c_str());
    return JoinResult::Broken;
  }
  if (!fresh) CollectDead(lockPath, l.member);
  l.dirFd = OpenDir(lockPath);
  bool locked = false;
  for (int i = 0; l.dirFd >= 0 && !locked; ++i) {
    locked = flock(l.dirFd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
    if (locked || errno != EWOULDBLOCK || i >= (exclusive ? MutexTries : ShareTries)) break;
    PauseBriefly();
  }
  const bool broken = l.dirFd < 0;
  if (broken) State.joinErrno = errno ? errno : EIO;
  if (!locked) {
    Leave(l);
    return broken ? JoinResult::Broken : JoinResult::Busy;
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
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (created) base = Lower(base);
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

bool NodeLockTakeOpen(const std::string& key, uint8_t modeByte, NodeLockHold& hold) {
  hold = NodeLockHold{};
  if (!RootUsable()) return true;  // working without the scheme
  const int access = modeByte & 0x0F;
  int share = (modeByte >> 4) & 7;
  if (share >= 5) share = 4;  // 5 to 7 act as deny none
  const bool reads = access == 0 || access == 2;
  const bool writes = access == 1 || access == 2;
  const bool compat = share == 0;
  const bool deniesRead = share == 1 || share == 3;
  const bool deniesWrite = share == 1 || share == 2;
  const std::string base = State.root + "/dosemu2_sh/" + key;
  auto taken = [&](const char* role) { return Taken(base + role); };

  bool admitted = false, tolerated = false;
  if (compat) {
    admitted = !taken(".noncompat");
    if (!admitted) tolerated = !writes && !taken(".denyR") && !taken(".W");
  } else {
    const bool compatTaken = taken(".compat");
    const bool writeTaken = taken(".W");
    admitted = !compatTaken && !(reads && taken(".denyR")) && !(writes && taken(".denyW")) &&
               !(deniesRead && taken(".R")) && !(deniesWrite && writeTaken);
    // A read that denies no reading still gets in beside compat openers,
    // as long as none of them writes.
    if (!admitted) tolerated = !writes && !deniesRead && compatTaken && !writeTaken;
  }
  if (!admitted && !tolerated) return false;

  const char* roles[6];
  int n = 0;
  if (admitted) {
    roles[n++] = compat ? ".compat" : ".noncompat";
    if (reads) roles[n++] = ".R";
    if (writes) roles[n++] = ".W";
    if (deniesRead) roles[n++] = ".denyR";
    if (deniesWrite) roles[n++] = ".denyW";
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

void NodeLockRelease(NodeLockHold& hold) { FreeSlot(hold.slot); }

bool NodeLockOpenTaken(const std::string& key, const NodeLockHold* ours) {
  if (!RootUsable()) return false;
  const std::string dir = State.root + "/dosemu2_sh/" + key;
  // Our own handle holds "open" too: its member is skipped, and every other
  // member is asked whether its holder lives.
  const std::string* own = nullptr;
  if (ours && ours->slot >= 0 && size_t(ours->slot) < State.slots.size()) {
    const Slot& s = State.slots[size_t(ours->slot)];
    for (int i = 0; i < s.count; ++i)
      if (s.locks[i].dir == dir) own = &s.locks[i].member;
  }
  if (!own) return Taken(dir);
  DIR* d = opendir(dir.c_str());
  if (!d) return false;
  bool taken = false;
  while (struct dirent* e = readdir(d)) {
    if (!IsMember(e->d_name) || *own == e->d_name) continue;
    if (MemberAlive(dir + "/" + e->d_name)) {
      taken = true;
      break;
    }
  }
  closedir(d);
  return taken;
}

const std::string& NodeLockNotice() { return State.notice; }
