#include "platform/program.h"

#include <unistd.h>

#include <climits>

std::string DirectoryOfPath(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string dir(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// The program finds its data files beside itself, wherever it was started
// from, so the path comes from the kernel rather than from argv[0].
std::string ProgramDir() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n < 0) n = 0;
  return DirectoryOfPath(std::string_view(path, size_t(n)));
}

bool StandardStreamsAreTerminals() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }
