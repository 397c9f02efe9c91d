/*
 * Readies the standard descriptors and works out directories and paths for the program. The path
 * functions share no state and report failure through their result, using the error_code forms
 * instead of exceptions. An empty string differs in meaning: the current directory from
 * ProgramDirectory, success from CheckGameDirectory, failure from PathFromCurrentDirectory.
 */
#include "platform/program.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/dosfile.h"

void PrepareStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    // Only EBADF means closed; a descriptor that is already open is left as it is.
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open by now, so open() returns fd itself.
    const int opened = open("/dev/null", O_RDWR);
    if (opened != fd) {
      if (opened >= 0) close(opened);
      _exit(1);
    }
  }
  signal(SIGPIPE, SIG_IGN);
}

bool StandardStreamsAreTerminals() { return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1; }

std::string ProgramDirectory(const std::string& gameDir, const std::string& startedAs) {
  if (!gameDir.empty()) return gameDir.back() == '/' ? gameDir : gameDir + "/";
  const size_t slash = startedAs.rfind('/');
  if (slash == std::string::npos) return std::string();
  // The slash is kept, so "./V2CFG" gives "./" and the file name can be appended directly.
  const std::string dir = startedAs.substr(0, slash + 1);
  return DosNameTaken(dir + "GAME.DAT") ? dir : std::string();
}

std::string DirectoryShownAs(const std::string& dir) {
  std::error_code ec;
  const std::filesystem::path shown =
      std::filesystem::canonical(dir.empty() ? std::filesystem::current_path(ec) : std::filesystem::path(dir), ec);
  if (ec) return dir;
  return shown.string();
}

std::string CheckGameDirectory(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    // ENOTDIR means that a part before the last name is not a directory.
    if (errno == ENOENT || errno == ENOTDIR) return path + ": no such directory";
    return path + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return path + " is not a directory";
  return std::string();
}

std::string PathFromCurrentDirectory(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path here = fs::canonical(fs::current_path(ec), ec);
  if (ec) return "";
  // The weak form accepts a target that does not exist yet.
  const fs::path target = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec) return "";
  // From /games/v2, the target /games/old/GAME.DAT becomes "../old/GAME.DAT".
  return target.lexically_relative(here).string();
}

std::string EnvironmentValue(const char* name) {
  const char* v = std::getenv(name);
  // A variable set to nothing looks the same as one not set.
  return v ? std::string(v) : std::string();
}
