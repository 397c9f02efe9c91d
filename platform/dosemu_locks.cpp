#include "platform/dosemu_locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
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

// One joined lock: its directory, open and under our flock.
struct Lock {
  int dirFd = -1;
  std::string dir;  // <root>/<folder>/<name>
};

// The locks of one open file ("open" and up to five roles) or one mutex.
struct Slot {
  bool used = false;
  int count = 0;
  Lock locks[6];
};

// A run has one member file, LCK..<pid>_<6 characters>, made in its
// staging directory and held under an exclusive flock until the run ends;
// it enters a lock as a hard link of that name. A link is the cheapest
// file-system change there is (no file is made or deleted per lock), and a
// member that was locked before it was ever linked never appears in a lock
// unheld. When we leave a lock the link stays, parked, for our next join
// of that lock: a lock is taken only through the directory's flock, so a
// parked link takes nothing; it keeps the directory, and tells the dead-
// member collectors that its holder lives. The links and directories go at
// the end of the run.
constexpr size_t MaxParked = 512;

struct RootState {
  bool checked = false;
  bool usable = false;
  std::string root;
  std::string notice;
  std::vector<Slot> slots;
  uint64_t random = 0;
  int joinErrno = 0;  // why the last join broke
  pid_t pid = 0;
  std::string staging;  // our staging directory, "" until made
  std::string member;   // our member's name
  int memberFd = -1;    // our member, under its exclusive flock
  std::vector<std::string> parked;  // lock directories that hold our link
  std::string lastDir, lastReal;    // the last directory resolved to its real path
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

// The notice's words in lines of at most 78 columns, for the terminal.
std::string Wrapped(const std::string& text) {
  std::string out, line;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(' ', pos);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(pos, end - pos);
    if (!line.empty() && line.size() + 1 + word.size() > 78) {
      out += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    pos = end + 1;
  }
  return out + line;
}

void NoteUnusable(const std::string& why) {
  State.usable = false;
  if (!State.notice.empty()) return;
  State.notice = "Note: dosemu2's file locks in " + State.root + " could not be used (" + why +
                 "), so this run did not keep the game's nodes under dosemu2 out of the files it "
                 "opened. Run it as the user the nodes run as, or while no node is running.";
  SetExitNotice(Wrapped(State.notice));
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
    SetExitNotice(Wrapped(State.notice));
    break;
  }
  closedir(d);
}

void RemoveDeadStaging();
void TidyAtExit();
void ForgetParentAfterFork();

// The root, checked once per run: a directory of ours that we may write.
bool RootUsable() {
  if (State.checked) return State.usable;
  State.checked = true;
  const char* chosen = std::getenv("VALE_DOSEMU2_ROOT");
  // "none": the sysop (or a test) asked for no part in the scheme, so
  // there is nothing to say about it either.
  if (chosen && std::strcmp(chosen, "none") == 0) return false;
  const bool standard = !chosen || !*chosen;
  State.root = standard ? "/tmp/dosemu2_" + std::to_string(getuid()) : std::string(chosen);
  struct stat st;
  if (lstat(State.root.c_str(), &st) != 0) {
    if (errno != ENOENT) return NoteUnusable(std::string("it cannot be read: ") + std::strerror(errno)), false;
    if (mkdir(State.root.c_str(), 0755) != 0 && errno != EEXIST)
      return NoteUnusable(std::string("it cannot be made: ") + std::strerror(errno)), false;
    if (lstat(State.root.c_str(), &st) != 0)
      return NoteUnusable(std::string("it cannot be read: ") + std::strerror(errno)), false;
  }
  if (S_ISLNK(st.st_mode)) return NoteUnusable("it is a symbolic link"), false;
  if (!S_ISDIR(st.st_mode)) return NoteUnusable("it is not a directory"), false;
  if (st.st_uid != geteuid()) return NoteUnusable("it belongs to another user"), false;
  if (access(State.root.c_str(), W_OK | X_OK) != 0) return NoteUnusable("it cannot be written"), false;
  State.usable = true;
  State.pid = getpid();
  std::atexit(TidyAtExit);
  pthread_atfork(nullptr, nullptr, ForgetParentAfterFork);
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

// A run that was killed leaves its staging directory in the root (and a
// joiner killed before its rename, its fresh one). Once per run, those
// older than a minute whose members are all dead are removed: a live
// run's member is held, and a joiner's directory is moments old.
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

// The end of the run: our links go, then the lock directories (their dead
// members collected first where they keep one), the folders, our member
// and our staging directory. Each rmdir fails while others are inside. A
// forked child that exits through exit() leaves them to its parent.
void TidyAtExit() {
  if (getpid() != State.pid) return;
  for (const std::string& dir : State.parked) {
    unlink((dir + "/" + State.member).c_str());
    if (rmdir(dir.c_str()) != 0 && errno == ENOTEMPTY) {
      CollectDead(dir, "");
      rmdir(dir.c_str());
    }
  }
  for (const char* folder : {"/dosemu2_ex", "/dosemu2_sh"}) rmdir((State.root + folder).c_str());
  if (!State.staging.empty()) {
    unlink((State.staging + "/" + State.member).c_str());
    rmdir(State.staging.c_str());
  }
}

// A forked child's locks are its own: it shares the flock of its parent's
// member, so it makes its own member when it first joins. Closing its
// copies of the parent's descriptors releases nothing.
void ForgetParentAfterFork() {
  if (State.memberFd >= 0) close(State.memberFd);
  State.memberFd = -1;
  State.staging.clear();
  State.member.clear();
  State.parked.clear();
  State.pid = getpid();
  State.random = 0;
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

// Links our member into a lock, which exists or is made now; the dead are
// collected on the way into an existing one. A new lock is a fresh
// directory of ours holding the link, renamed to the lock's name, so a
// lock directory never exists empty.
bool EnterLock(const std::string& folderPath, const std::string& name, const std::string& dir) {
  const std::string ours = State.staging + "/" + State.member;
  for (int i = 0; i < 100; ++i) {
    if (link(ours.c_str(), (dir + "/" + State.member).c_str()) == 0) {
      CollectDead(dir, State.member);
      return true;
    }
    if (errno == EEXIST) return true;  // ours is in already
    if (errno != ENOENT) return false;
    std::string fresh;
    if (!MakePrivateDir(name, fresh)) return false;
    const std::string freshLink = fresh + "/" + State.member;
    if (link(ours.c_str(), freshLink.c_str()) != 0) {
      rmdir(fresh.c_str());
      return false;
    }
    bool made = false;
    for (int j = 0; j < 100 && !made; ++j) {
      if (rename(fresh.c_str(), dir.c_str()) == 0) {
        made = true;
      } else if (errno != ENOENT || (mkdir(folderPath.c_str(), 0775) != 0 && errno != EEXIST)) {
        break;  // EEXIST, ENOTEMPTY: the lock appeared meanwhile; link into it
      }
    }
    if (made) return true;
    const int err = errno;
    unlink(freshLink.c_str());
    rmdir(fresh.c_str());
    if (err != EEXIST && err != ENOTEMPTY) return errno = err, false;
  }
  errno = EBUSY;
  return false;
}

// Joins the lock `name` of `folder` (dosemu2_ex or dosemu2_sh): our link
// is in it (parked there, or entered now), then the directory is flocked,
// waiting briefly while it is busy.
JoinResult Join(const std::string& folder, const std::string& name, bool exclusive, Lock& out) {
  if (!HaveMember()) return Broke();
  const std::string folderPath = State.root + "/" + folder;
  Lock l;
  l.dir = folderPath + "/" + name;
  const auto parked = std::find(State.parked.begin(), State.parked.end(), l.dir);
  bool in = false;
  if (parked != State.parked.end()) {
    // Still there, unless someone removed the root's contents meanwhile.
    struct stat st;
    in = stat((l.dir + "/" + State.member).c_str(), &st) == 0;
    if (!in) State.parked.erase(parked);
  }
  if (!in && !EnterLock(folderPath, name, l.dir)) return Broke();
  l.dirFd = OpenDir(l.dir);
  if (l.dirFd < 0) {
    const JoinResult r = Broke();
    Leave(l);
    return r;
  }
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

const std::string& NodeLockNotice() { return State.notice; }
