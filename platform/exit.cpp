#include "platform/exit.h"

#include <cstdio>
#include <cstdlib>

namespace {

ExitHook Hook = nullptr;

void RunHookOnce() {
  ExitHook hook = Hook;
  Hook = nullptr;  // a failure inside the hook must not run it again
  if (hook) hook();
}

}  // namespace

void SetExitHook(ExitHook hook) {
  // Also on a plain return from main or a direct exit(): the terminal must
  // never be left raw.
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(RunHookOnce);
  }
  Hook = hook;
}

void Halt(int code) {
  RunHookOnce();
  std::fflush(nullptr);
  std::exit(code);
}

void RuntimeError(int n) {
  RunHookOnce();
  std::fflush(stdout);
  std::fprintf(stderr, "Runtime error %d\n", n);
  std::fflush(stderr);
  std::exit(n);
}
