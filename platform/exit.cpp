/*
 * Ends the process in a fixed order: the hook runs, the stored notice goes to standard error, an
 * error report follows if there is one, and std::exit comes last. Halt and RuntimeErrorExit call
 * RunHookOnce themselves, while the atexit registration made by either setter covers a plain exit.
 * Both can happen in one ending, so the hook and the notice are emptied as they are used and the
 * second pass finds them spent.
 */
#include "platform/exit.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dosfile.h"

namespace {

ExitHook Hook = nullptr;
const char* ProgramName = "";
std::string Notice;
int CauseNumber = 0;
std::string Cause;

// "/games/GAME.DAT" gives "GAME.DAT"; a path without a slash comes back whole.
std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void RunHookOnce() {
  ExitHook hook = Hook;
  Hook = nullptr;  // a failure inside the hook must not run it again
  if (hook) hook();
  if (!Notice.empty()) {
    // Buffered screen text goes out first, so that the notice comes after it.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", Notice.c_str());
    std::fflush(stderr);
    Notice.clear();
  }
}

// Also on a plain return from main or a direct exit(): the terminal must
// never be left raw, and a notice never lost.
void RegisterAtExit() {
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(RunHookOnce);
  }
}

}  // namespace

const char* DosRefusalText(DosRefusalKind kind) {
  switch (kind) {
    case DosRefusalKind::Share: return " is held by another program";
    case DosRefusalKind::Updating: return " is being updated by another program";
    case DosRefusalKind::Directory: return " is a directory";
    case DosRefusalKind::Fifo: return " is a FIFO";
    case DosRefusalKind::Device: return " is a device";
    case DosRefusalKind::Socket: return " is a socket";
    case DosRefusalKind::NoPermission: return ": permission denied";
    case DosRefusalKind::Exists: return " already exists";
    default: return nullptr;
  }
}

void SetExitHook(ExitHook hook) {
  RegisterAtExit();
  Hook = hook;
}

void SetExitNotice(const std::string& line) {
  RegisterAtExit();
  // The first notice stays until it is printed; one set while it waits is dropped.
  if (Notice.empty()) Notice = line;
}

void Halt(int code) {
  RunHookOnce();
  std::fflush(nullptr);
  std::exit(code);
}

// Keeps the pointer alone: the text must outlive the last report and must not be null, since the
// report reads its first character.
void SetProgramName(const char* name) { ProgramName = name; }

void NoteRuntimeErrorCause(int n, const std::string& text) {
  CauseNumber = text.empty() ? 0 : n;
  Cause = text;
}

void RuntimeError(const DosResult& error) { RuntimeErrorExit(error, error.code); }

void RuntimeErrorExit(const DosResult& error, int exitCode) {
  RunHookOnce();
  std::fflush(stdout);
  const int n = error.code;
  const DosRefusal& why = error.why;
  const std::string name = BaseName(why.path);
  if (n == 5 && why.kind == DosRefusalKind::SymbolicLink) {
    std::fprintf(stderr, "%s is a symbolic link; not written\n", name.c_str());
    std::fflush(stderr);
    std::exit(1);
  }
  std::fprintf(stderr, "Runtime error %d\n", n);
  // A refusal's reason outranks a noted cause. With a kind that has no text this stays null, so a
  // cause noted for error 5 can still be printed.
  const char* reason = n == 5 ? DosRefusalText(why.kind) : nullptr;
  if (reason) {
    std::fprintf(stderr, "%s%s%s%s (DOS error 5, access denied)\n", ProgramName, *ProgramName ? ": " : "",
                 name.c_str(), reason);
  } else if (n == CauseNumber && !Cause.empty()) {
    std::fprintf(stderr, "%s%s%s\n", ProgramName, *ProgramName ? ": " : "", Cause.c_str());
  }
  std::fflush(stderr);
  std::exit(exitCode);
}
