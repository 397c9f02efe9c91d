#include "platform/dos_names.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "platform/dosfile.h"
#include "platform/refusals.h"

namespace dosfs {

bool ExistsAsWritten(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

std::string LowerName(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return s;
}

bool AllLowerCase(const char* s) {
  for (; *s; ++s)
    if (*s >= 'A' && *s <= 'Z') return false;
  return true;
}

// The entry of dir whose name equals name ignoring ASCII letter case.
bool FindEntryIgnoringCase(const std::string& dir, const std::string& name, std::string& found) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return false;
  bool ok = false;
  std::string best;
  bool lower = false;
  while (struct dirent* e = readdir(d)) {
    if (strcasecmp(e->d_name, name.c_str()) == 0) {
      // Several spellings of one name: the lower-case one, as dosemu2
      // takes it, else the first in byte order, so the choice does not
      // depend on the directory's order.
      const bool isLower = AllLowerCase(e->d_name);
      if (!ok || (isLower && !lower) || (isLower == lower && best.compare(e->d_name) > 0)) {
        best = e->d_name;
        lower = isLower;
      }
      ok = true;
    }
  }
  closedir(d);
  if (ok) found = best;
  return ok;
}

std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace dosfs

using namespace dosfs;

std::string ResolveName(const std::string& name) {
  if (name.empty()) return name;
  if (ExistsAsWritten(name)) {
    // The lower-case spelling wins where both exist: the file a node opens.
    const std::string dir = DirectoryOf(name), base = BaseOf(name);
    const std::string lower = LowerName(base);
    if (lower != base && ExistsAsWritten(dir + lower)) return dir + lower;
    return name;
  }
  std::string done = name[0] == '/' ? "/" : "";
  size_t pos = name[0] == '/' ? 1 : 0;
  while (pos <= name.size()) {
    size_t slash = name.find('/', pos);
    std::string part = name.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
    bool last = slash == std::string::npos;
    std::string candidate = done + part;
    if (!part.empty() && part != "." && part != ".." && !ExistsAsWritten(candidate)) {
      std::string found;
      // Not there in any case: the rest stays as written (a create makes it so).
      if (!FindEntryIgnoringCase(done, part, found)) return done + name.substr(pos);
      candidate = done + found;
    }
    if (last) return candidate;
    done = candidate + "/";
    pos = slash + 1;
  }
  return name;
}

bool DosSameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  if (stat(ResolveName(a).c_str(), &sa) != 0) return false;
  if (stat(ResolveName(b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool DosNameExists(const std::string& name) {
  struct stat st;
  return stat(ResolveName(name).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DosNameTaken(const std::string& name) {
  struct stat st;
  return lstat(ResolveName(name).c_str(), &st) == 0;
}

DosResult DosRefuseLink(const std::string& name) {
  const std::string path = ResolveName(name);
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return Refuse(DosRefusalKind::SymbolicLink, path);
  return 0;
}
