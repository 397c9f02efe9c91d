#pragma once
#include <cstdint>
#include <string>

// The share-lock scheme of dosemu2, the DOS emulator the game's nodes run
// under on Linux. dosemu2 does not see our marker locks, so every open,
// create, delete and rename of a data file also takes part in its scheme,
// as one more emulator instance would:
//
// - The lock root is /tmp/dosemu2_<uid> (VALE_DOSEMU2_ROOT names another,
//   for tests; "none" takes no part in the scheme, for installations
//   without dosemu2 and for the fuzz targets). Inside it, dosemu2_ex/<key> is a per-file mutex held
//   exclusively during an open, create, delete or rename, and
//   dosemu2_sh/<key> ("open") is held shared for as long as the file is
//   open, beside the roles <key>.compat, .noncompat, .R, .W, .denyR, .denyW.
// - The key of a file is the real path of its directory, "/", and its name
//   as found on disk, every "/" turned into "\".
// - A lock is a directory; each holder keeps a member file LCK..<pid>_<6>
//   in it under an exclusive flock, and a flock on the directory (shared for
//   "open" and roles, exclusive for the mutex). A lock is taken when a fresh
//   descriptor of the directory cannot get an exclusive flock at once.
//   A holder that dies loses its flocks with it; its member files are
//   collected by the next joiner.
//
// All flock descriptors are close-on-exec: a child program never keeps a
// lock alive. When the root cannot be used (another owner, not a
// directory, /tmp not writable) the programs work on without the scheme,
// and one notice says so on standard error at the end of the run.

// The locks one open file holds ("open" and its roles); 0 while none.
struct NodeLockHold {
  int slot = -1;
};

// The mutexes one operation holds while it checks and takes its roles.
struct NodeLockMutex {
  int slots[2] = {-1, -1};
};

// The key of a file: `path` as resolved on disk. `created` forms the key of
// a file yet to be created, whose name dosemu2 takes in lower case.
std::string NodeLockKey(const std::string& path, bool created = false);

// Takes the mutexes of up to two keys (the second may be empty or equal to
// the first), in a fixed order. 0, or 5 when a holder keeps one past a
// bounded wait (the access retry tries again). Without a usable root: 0,
// holding nothing.
int NodeLockTakeMutex(const std::string& key, const std::string& second, NodeLockMutex& m);
void NodeLockDropMutex(NodeLockMutex& m);

// Decides an open of `key` with the DOS mode byte (access in bits 0-3,
// sharing in bits 4-6; a create is 0x02, compat read-write) by dosemu2's
// rules, with the mutex held. Admitted or tolerated, it takes the roles and
// "open" into `hold` and returns true; refused, it takes nothing.
bool NodeLockTakeOpen(const std::string& key, uint8_t modeByte, NodeLockHold& hold);
// The same decision for an open that is closed again before the program
// does anything else (a whole record file read at once): admitted or
// tolerated, the hold keeps the key's mutex (the first of `m`) until the
// close, in place of the roles and "open"; refused, it takes nothing. Every
// decision a node makes about the file waits for that mutex, so no node
// can tell this open from one that took its roles: when it gets the mutex,
// the file is closed. The mutex is held for one read, not for a wait.
bool NodeLockKeepMutex(const std::string& key, uint8_t modeByte, NodeLockMutex& m, NodeLockHold& hold);
// Leaves every lock of the hold.
void NodeLockRelease(NodeLockHold& hold);

// True while "open" of the key is taken by any holder but `ours` (a
// process's own handle of the file, which a replacement may keep open).
bool NodeLockOpenTaken(const std::string& key, const NodeLockHold* ours = nullptr);

// The notice of a root that could not be used, once it was met ("" until
// then). It is printed on standard error at the end of the run.
const std::string& NodeLockNotice();
