#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_names.h"
#include "platform/dosfile.h"

using namespace dosfs;

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

// Case-insensitive wildcard match of DOS patterns: * any run, ? one char.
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

}  // namespace

DosResult DosFindFirst(const std::string& pattern, DosFindState& st, std::string& name) {
  DosFindClose(st);
  std::string dir = DirectoryOf(pattern);
  std::string resolvedDir = dir.empty() ? dir : ResolveName(dir.substr(0, dir.size() - 1)) + "/";
  if (dir == "/") resolvedDir = dir;
  DIR* d = opendir(resolvedDir.empty() ? "." : resolvedDir.c_str());
  if (!d) {
    int err = DosErrorFromErrno(errno);
    return err == DosFileNotFound ? DosPathNotFound : err;
  }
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
    st.names.push_back(n);
  }
  closedir(d);
  std::sort(st.names.begin(), st.names.end(), [](const std::string& a, const std::string& b) {
    int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
  return DosFindNext(st, name);
}

DosResult DosFindNext(DosFindState& st, std::string& name) {
  if (st.next >= st.names.size()) return DosNoMoreFiles;
  name = st.names[st.next++];
  return 0;
}

void DosFindClose(DosFindState& st) {
  st.names.clear();
  st.next = 0;
}
