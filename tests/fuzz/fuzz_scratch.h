#pragma once
// The scratch directory of a fuzz target: made once per process and removed
// when the process ends. It lies in memory (/dev/shm) where there is one, so
// the flushes of the crash-safe saves cost nothing and an input runs in
// microseconds; else in TMPDIR or /tmp.
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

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
  const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/vale_fuzz_" + tag + "_XXXXXX";
  if (!mkdtemp(tmpl.data())) abort();
  Dir() = tmpl + "/";
  std::atexit(RemoveDir);
  return Dir();
}

}  // namespace fuzzscratch
