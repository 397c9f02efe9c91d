#include "common/updateguard.h"

#include "common/retry.h"
#include "platform/clock.h"

UpdateGuard::UpdateGuard(const std::string& file) {
  result = DosTryUpdateLock(file, lock);
  if (result != DosAccessDenied || result.why.kind != DosRefusalKind::Updating) return;
  // Another updater: wait for it as long as it takes (a live one finishes,
  // a dead one's lock went with it), saying so once.
  if (WaitHooks.saveWait) {
    // Giving up gives up the change, not the program: nothing was changed
    // yet, and the sysop's other edits are still to be saved at the quit.
    WaitHooks.saveWait([&] { return DosTryUpdateLock(file, lock); }, result);
    return;
  }
  if (WaitHooks.notice) WaitHooks.notice(result.why.path, true);
  while (result == DosAccessDenied && result.why.kind == DosRefusalKind::Updating) {
    SleepMilliseconds(100);
    result = DosTryUpdateLock(file, lock);
  }
}

UpdateGuard::~UpdateGuard() { DosUpdateUnlock(lock); }
