#pragma once
// What the two parts of our side of dosemu2's scheme share: the state of
// the run (its root, its member, its held and parked locks) and the probes
// of a lock directory. Internal to platform/; the interface is
// dosemu_locks.h.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dosemu {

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
extern RootState State;

// How long a busy lock is waited for, in tries 1 ms apart: a mutex is held
// only while a node opens or deletes a file; a role or "open" is busy only
// for the moment of another's probe.
constexpr int MutexTries = 2000;
constexpr int ShareTries = 50;

// The root, checked once per run: a directory of ours that we may write.
bool RootUsable();
// Says once why the scheme cannot be used, and works on without it.
void NoteUnusable(const std::string& why);
// Six characters for the unique names of our directories and member.
std::string Random6();
int OpenDir(const std::string& path);
// Taken: a fresh descriptor cannot get an exclusive flock at once. The
// probe leaves nothing behind; a missing lock is free.
bool Taken(const std::string& dir);
// A member file nobody holds belongs to a holder that died.
bool MemberAlive(const std::string& path);
bool IsMember(const char* name);
// Deletes the members of a lock directory whose holders have died (all
// but `ours`), by its descriptor or its name.
void CollectDead(int dirFd, const std::string& ours);
void CollectDead(const std::string& dir, const std::string& ours);

}  // namespace dosemu
