#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/dosemu_locks.h"
#include "platform/dosemu_state.h"
#include "platform/exit.h"

// The lock root of dosemu2's scheme: checked once per run, kept tidy, and
// left clean at the end of the run.

namespace dosemu {

RootState State;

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

void CollectDead(int dirFd, const std::string& ours) {
  // One read of the directory sees every member of a lock in use (a few
  // names); a directory with more is read on until a read leaves room.
  alignas(8) char buf[8192];
  for (;;) {
    const ssize_t n = getdents64(dirFd, buf, sizeof buf);
    if (n <= 0) return;
    for (ssize_t pos = 0; pos < n;) {
      const auto* e = reinterpret_cast<const struct dirent64*>(buf + pos);
      pos += e->d_reclen;
      if (!IsMember(e->d_name) || ours == e->d_name) continue;
      int fd = openat(dirFd, e->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
      if (fd < 0) continue;
      const bool alive = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
      close(fd);
      if (!alive) unlinkat(dirFd, e->d_name, 0);
    }
    if (size_t(n) + 2 * sizeof(struct dirent64) <= sizeof buf) return;
  }
}

void CollectDead(const std::string& dir, const std::string& ours) {
  int fd = OpenDir(dir);
  if (fd < 0) return;
  CollectDead(fd, ours);
  close(fd);
}

namespace {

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
    if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;  // a staging directory or nothing
    const std::string path = State.root + "/" + name;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
        now - st.st_mtime < 60)
      continue;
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

// The end of the run: our links go, then the lock directories (their dead
// members collected first where they keep one), the folders, our member
// and our staging directory. Each rmdir fails while others are inside. A
// forked child that exits through exit() leaves them to its parent.
void TidyAtExit() {
  if (getpid() != State.pid) return;
  // The parked locks, and those of files still open (a halt ends the run
  // without closing them; the flocks go with the process a moment later).
  std::vector<std::string> dirs = State.parked;
  for (const Slot& s : State.slots)
    for (int i = 0; s.used && i < s.count; ++i)
      if (std::find(dirs.begin(), dirs.end(), s.locks[i].dir) == dirs.end()) dirs.push_back(s.locks[i].dir);
  for (const std::string& dir : dirs) {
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

}  // namespace

void NoteUnusable(const std::string& why) {
  State.usable = false;
  if (!State.notice.empty()) return;
  State.notice = "Note: dosemu2's file locks in " + State.root + " could not be used (" + why +
                 "), so this run did not keep the game's nodes under dosemu2 out of the files it "
                 "opened. Run it as the user the nodes run as, or while no node is running.";
  SetExitNotice(Wrapped(State.notice));
}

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

}  // namespace dosemu

const std::string& NodeLockNotice() { return dosemu::State.notice; }
