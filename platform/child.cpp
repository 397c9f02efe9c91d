#include "platform/child.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/doserrors.h"

extern char** environ;

namespace {

int DosErrorOfSpawn(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return DosFileNotFound;
    default:  // E2BIG, ENOEXEC, EACCES, ENOMEM, ETXTBSY, ...
      return DosInsufficientMemory;  // what DOS answers for a program it cannot load
  }
}

}  // namespace

std::string SafeFileArgument(const std::string& name) {
  return !name.empty() && name[0] == '-' ? "./" + name : name;
}

int RunChildProgram(const std::string& program, const std::vector<std::string>& args) {
  if (program.empty()) return DosFileNotFound;
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The child starts with every signal at its default action and none
  // blocked: the ignored SIGPIPE and our handlers are ours, not its.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  // As system() does: while the child has the terminal, the interrupt and
  // quit keys typed to it must not end this program too.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);

  pid_t pid = 0;
  int err = program.find('/') == std::string::npos
                ? posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ)
                : posix_spawn(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  int rc = 0;
  if (err != 0) {
    rc = DosErrorOfSpawn(err);
  } else {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return rc;
}
