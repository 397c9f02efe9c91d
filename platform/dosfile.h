#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/doserrors.h"
#include "platform/dosemu_locks.h"

// DOS-style file access on Linux: handles opened with a DOS share mode,
// DOS error numbers, and DOS name rules (letter case ignored for names that
// exist). Share modes are honoured between processes by open-file-description
// locks on four marker bytes at B = 0x7FFFFFFF00, far beyond any data: B+0 has
// read access, B+1 denies write, B+2 has write access, B+3 denies read. An
// open publishes its markers as shared read locks, then probes the markers it
// conflicts with; any program that takes the same markers is kept out as DOS
// would. An open that finds the name replaced (renamed over) between its open
// and its markers is refused like a share conflict, so the retry opens the new
// file and never keeps working on the replaced one.
//
// The update lock, B+4: a read-modify-write that spans several opens (load
// the world, change it, save it; read the module list and rewrite it) holds
// B+4 of the file as an exclusive (F_WRLCK) open-file-description lock for
// the whole update, on a descriptor of its own that publishes no other
// marker. Only updaters take B+4, so a node's plain open (B+0..B+3) is never
// blocked by it; a second updater is refused with 5 and waits. The lock stands
// on the file the name holds: a taker re-checks the name after locking, and a
// replacement by DosRenameOver/DosReplaceFile moves the lock to the new file
// before the rename and drops the old one after it. Rules of our programs:
// WORLD.DAT's update lock guards WORLD.DAT and the module list 3rdparty.dat
// (only MODINST rewrites the list, always under it); MODINST holds it for its
// whole run, V2CFG's world map editor for each change of the world and for
// each edited screen it writes back to MAP.DAT.
//
// dosemu2: every open, create, delete and rename below also passes the
// share-lock scheme of the emulator the game's nodes run under
// (platform/dosemu_locks.h), under the mutex of the file's key: an open takes
// the roles of its mode and "open" for as long as it is open; a delete, a
// rename and a whole-file replacement are refused while another holder has
// "open". A refusal by either scheme is a share conflict (5, kind Share).
// Temporary files beside a data file take no part: nobody else knows them.
//
// Links: a symbolic link is never followed by an open that may write, by a
// create, a replacement or a delete (the link itself is deleted); such a
// refusal is error 5 of kind SymbolicLink. Opens for reading follow links.
//
// The parts, a file each: dosfile.cpp (handles: open, create, read, write,
// close), refusals.cpp (why an error 5), dos_names.cpp (names on disk),
// share_markers.cpp and compat_registry.cpp (the markers), scratch_files.cpp
// (temporary files beside a data file), name_changes.cpp (delete, rename,
// replacement), wildcard_search.cpp, update_lock.cpp, and dosemu_locks.cpp
// with dosemu_root.cpp (dosemu2's scheme).
//
// Every operation returns a DosResult: 0 or a DOS error number (2 file not
// found, 3 path not found, 4 too many open files, 5 access denied / share
// conflict, 6 invalid handle, ...), and with every 5 why it was given.
// Nothing here ever ends the program.

// DOS open-mode bytes (access in bits 0-2, sharing in bits 4-6): a type of
// their own, so that a share argument of the file layer (0..4) cannot be
// passed for one. Any other byte is refused by DosOpen with error 12.
enum class DosOpenMode : uint8_t {
  ReadDenyWrite = 0x20,
  WriteDenyAll = 0x11,
  ReadWriteCompat = 0x02,
  ReadDenyNone = 0x40,
  WriteDenyNone = 0x41,
  // Read-write, deny all: nobody else may have the file open. For a
  // read-modify-replace of a file that the game's nodes write (CLEARON's
  // TRADER.DAT): dosemu2 admits a compatibility open beside another one,
  // so only a denial keeps a node's writes out between the read and the
  // replacement.
  ReadWriteDenyAll = 0x12,
};
constexpr DosOpenMode DosReadDenyWrite = DosOpenMode::ReadDenyWrite;
constexpr DosOpenMode DosWriteDenyAll = DosOpenMode::WriteDenyAll;
constexpr DosOpenMode DosReadWriteCompat = DosOpenMode::ReadWriteCompat;
constexpr DosOpenMode DosReadDenyNone = DosOpenMode::ReadDenyNone;
constexpr DosOpenMode DosWriteDenyNone = DosOpenMode::WriteDenyNone;
constexpr DosOpenMode DosReadWriteDenyAll = DosOpenMode::ReadWriteDenyAll;

struct DosFile {
  int fd = -1;           // -1 while closed
  DosOpenMode mode{};    // the open-mode byte it was opened with
  bool canRead = false;  // write-only modes refuse reads (error 5)
  bool canWrite = false; // read-only modes refuse writes (error 5)
  uint64_t dev = 0, ino = 0;
  std::string path;      // the name as resolved on disk
  NodeLockHold nodeLocks;  // dosemu2's "open" and roles, held until the close
};

// True while the handle is open (between a successful open or create and
// its close).
inline bool DosIsOpen(const DosFile& f) { return f.fd >= 0; }

// The DOS error number for an errno value.
int DosErrorFromErrno(int err);

// Why an error 5 was given: only Share (another program's markers, or a
// file being replaced) and Updating (another updater) are worth waiting for.
enum class DosRefusalKind : uint8_t {
  None, Share, Updating, Directory, Fifo, Device, Socket, SymbolicLink, NoPermission,
  AccessMode, Exists, Other
};
struct DosRefusal {
  DosRefusalKind kind = DosRefusalKind::None;
  std::string path;  // the name as resolved on disk
};

// What a file operation gives back: its DOS error number (0 when it
// worked) and, for an error 5, why (kind None for every other code). A bare
// number is a result without a refusal; compared with a number, a result
// compares its code. Nothing turns a result back into a number but `.code`,
// so a reason is never dropped unseen.
struct DosResult {
  int code = 0;
  DosRefusal why;
  DosResult(int c = 0) : code(c) {}  // a code without a refusal
  DosResult(int c, DosRefusal w) : code(c), why(std::move(w)) {}
};
inline bool operator==(const DosResult& r, int code) { return r.code == code; }

// The name as it exists on disk: each path component that does not exist as
// written is matched against its directory ignoring letter case; when the
// file exists in several spellings, the lower-case one wins (the one the
// game's nodes under dosemu2 open), else the first in byte order. From the
// first component that matches nothing on, the name stays as written (so a
// create makes it as written, in the directory as it exists on disk).
std::string ResolveName(const std::string& name);

// Opens an existing file with the mode byte (any of the six above).
DosResult DosOpen(const std::string& name, DosOpenMode mode, DosFile& f);
// The same, for an open that is closed again before the program opens,
// deletes or renames anything else or waits for anything (a key, a pause,
// a child): a record file read whole. It refuses what DosOpen refuses, and
// costs less under dosemu2's scheme (dosemu_locks.h, NodeLockKeepMutex).
DosResult DosOpenBrief(const std::string& name, DosOpenMode mode, DosFile& f);
// Creates a file, or truncates an existing one (found in any letter case),
// open for reading and writing with compatibility sharing. Refused with 5
// while another process holds the file.
DosResult DosCreate(const std::string& name, DosFile& f);

// Creates a new, uniquely named hidden file beside besideName (same
// directory, same owner where allowed and same permission bits when
// besideName exists), open for reading
// and writing under the create markers. Used to build a whole file before
// DosRenameOver puts it in place.
DosResult DosCreateTemp(const std::string& besideName, DosFile& f);

// Reads and writes move the whole count unless the end of the file (read) or
// a full disk (write: 101, with `written` telling how much was stored) stops
// them.
DosResult DosRead(DosFile& f, void* buf, uint32_t count, uint32_t& got);
DosResult DosWrite(DosFile& f, const void* buf, uint32_t count, uint32_t& written);
DosResult DosSeek(DosFile& f, int64_t position);  // absolute, from the start
DosResult DosTell(DosFile& f, int64_t& position);
DosResult DosFileSize(DosFile& f, int64_t& size);
DosResult DosTruncate(DosFile& f, int64_t size);
DosResult DosFlush(DosFile& f);  // fsync
DosResult DosClose(DosFile& f);  // also drops the markers

// Delete and rename are refused with 5 while another process holds the file
// (an open handle of this process counts too: close it first, or swap with
// DosRenameOver passing it as `held`).
DosResult DosDelete(const std::string& name);
DosResult DosRename(const std::string& from, const std::string& to);

// Whole-file replacement that never leaves the file empty or half written:
// the data is written to a file beside the target, flushed, given the
// permission bits of the file it replaces, and renamed over the target.
// While the swap runs the target is held under the create markers, so a save
// that another process's open would refuse is still refused (5); in that
// case, and on any write error, the old file is left exactly as it was.
DosResult DosReplaceFile(const std::string& name, const void* data, uint64_t size);

// Renames a finished temporary file over a target in one step (the target
// is never missing in between). `held` may be an open handle of the target
// owned by this process (its markers do not count as another's); it stays
// open and valid for closing afterwards.
DosResult DosRenameOver(const std::string& from, const std::string& to, const DosFile* held = nullptr);

// Wildcard search (* and ? ignore letter case) in the directory of pattern.
struct DosFindState {
  std::string dir;
  std::string pattern;
  std::vector<std::string> names;  // the matches, in DOS order
  size_t next = 0;                 // the next one to give
};
DosResult DosFindFirst(const std::string& pattern, DosFindState& st, std::string& name);
DosResult DosFindNext(DosFindState& st, std::string& name);  // 18 when no more
void DosFindClose(DosFindState& st);

// True when a regular file of that name (in any letter case) is on disk,
// whether or not it can be opened now: a file that another process holds
// against reading is there, and must be waited for, never taken for missing.
// A directory of that name is no file.
bool DosNameExists(const std::string& name);
// True when anything at all has that name (a directory, a device, a link,
// even a dangling one): a name that must never be taken for a missing file
// to be created.
bool DosNameTaken(const std::string& name);

// 5 (SymbolicLink) when the name is a symbolic link, else 0: for a data file
// that a program is about to write, checked before anything changes.
DosResult DosRefuseLink(const std::string& name);

// The update lock (B+4, see the header comment) of an existing file.
struct DosUpdateLock {
  int fd = -1;  // -1 while not held
  std::string path;
};
// One attempt: 0 held, 5 (Updating) another updater holds it, 2/3 missing.
DosResult DosTryUpdateLock(const std::string& name, DosUpdateLock& lock);
void DosUpdateUnlock(DosUpdateLock& lock);

// Same file by device and inode (after name resolution); false when either
// does not exist.
bool DosSameFile(const std::string& a, const std::string& b);
