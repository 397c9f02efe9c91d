#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/dos_names.h"
#include "platform/dosfile.h"
#include "platform/handles.h"
#include "platform/share_markers.h"

using namespace dosfs;

namespace {

// Removes the temporary files that saves of `base` left behind when their
// program was killed: a live save keeps its temporary file under the create
// markers, a dead one holds nothing. Files younger than a minute are spared,
// so a save between its create and its markers is never touched.
void RemoveStaleTemporaries(const std::string& dir, const std::string& base) {
  DIR* d = opendir(dir.empty() ? "." : dir.c_str());
  if (!d) return;
  std::string prefix = "." + base + ".";
  time_t now = time(nullptr);
  while (struct dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() != prefix.size() + 6 || n.compare(0, prefix.size(), prefix) != 0) continue;
    std::string path = dir + n;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && now - st.st_mtime > 60 &&
        !MarkersTaken(fd, CompatRule.publish))
      unlink(path.c_str());
    close(fd);
  }
  closedir(d);
}

}  // namespace

DosResult DosCreateTemp(const std::string& besideName, DosFile& f) {
  std::string target = ResolveName(besideName);
  std::string base = BaseOf(target);
  if (base.size() > 200) base = "tmp";  // keep the temporary name within NAME_MAX
  RemoveStaleTemporaries(DirectoryOf(target), base);
  std::string tmpl = DirectoryOf(target) + "." + base + ".XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  int fd = mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) return NotFoundError(tmpl, errno);
  struct stat st;
  bool replaces = lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  // The new file keeps the owner (where we may set it, as root may) and the
  // permission bits of the one it replaces, so that the nodes, often running
  // as another user, can still open it.
  if (replaces && fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Not ours to give away: the new file stays ours, with the old bits.
  }
  fchmod(fd, replaces ? (st.st_mode & 07777) : DefaultFileMode());
  uint64_t dev = 0, ino = 0;
  DosResult rc = CheckRegular(fd, dev, ino, buf.data());
  if (rc == 0) rc = PublishMarkers(fd, CompatRule.publish) ? 0 : Refuse(DosRefusalKind::Share, buf.data());
  if (rc != 0) {
    close(fd);
    unlink(buf.data());
    return rc;
  }
  FillHandle(f, fd, CompatRule, dev, ino, std::string(buf.data()));
  return 0;
}
