#include "platform/refusals.h"

#include <sys/stat.h>

namespace dosfs {

// Every refusal with error 5 says why, so that only a share conflict is
// waited for and the others are reported at once.
DosResult Refuse(DosRefusalKind kind, const std::string& path) { return {DosAccessDenied, {kind, path}}; }

DosRefusalKind KindOfMode(mode_t mode) {
  if (S_ISDIR(mode)) return DosRefusalKind::Directory;
  if (S_ISFIFO(mode)) return DosRefusalKind::Fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return DosRefusalKind::Device;
  if (S_ISLNK(mode)) return DosRefusalKind::SymbolicLink;
  if (S_ISSOCK(mode)) return DosRefusalKind::Socket;
  return DosRefusalKind::Share;
}

}  // namespace dosfs
