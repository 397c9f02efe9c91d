#pragma once
// The scratch directory of a fuzz target: made once per process and removed
// when the process ends, the one game directory every input of the target
// works in. It lies in VALE_FUZZ_DIR when that is set, else in memory
// (/dev/shm) where there is one, else in TMPDIR or /tmp.
//
// The crash-safe saves flush each file they write and its directory. What a
// target fuzzes is what the programs read and write, not whether it reaches
// the disk, so in a fuzz target a flush does nothing: on a disk the flushes
// would be most of every run. (This header is included once per target: the
// two definitions below take the place of the C library's.) For the same
// reason the targets take no part in dosemu2's locks (which the platform
// tests cover), unless VALE_DOSEMU2_ROOT names a lock directory.
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int fsync(int) { return 0; }
extern "C" int fdatasync(int) { return 0; }

namespace fuzzscratch {

inline std::string& Dir() {
  static std::string dir;
  return dir;
}

inline void RemoveDir() {
  if (Dir().empty()) return;
  nftw(
      Dir().c_str(),
      [](const char* path, const struct stat*, int, struct FTW*) { return std::remove(path) == 0 ? 0 : 0; },
      16, FTW_DEPTH | FTW_PHYS);
}

// The directory, ending in "/"; `tag` names it.
inline const std::string& ScratchDir(const char* tag) {
  if (!Dir().empty()) return Dir();
  const char* base = std::getenv("VALE_FUZZ_DIR");
  if (!base || !*base) base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vale_fuzz_" + tag + "_XXXXXX";
  if (!mkdtemp(tmpl.data())) abort();
  Dir() = tmpl + "/";
  setenv("VALE_DOSEMU2_ROOT", "none", 0);
  std::atexit(RemoveDir);
  return Dir();
}

}  // namespace fuzzscratch
