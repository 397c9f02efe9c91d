#include "common/retry.h"

#include "common/seconds.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "platform/exit.h"

WaitHookState WaitHooks;

bool WorthWaiting(int rc) {
  return rc == DosAccessDenied &&
         (LastRefusal.kind == DosRefusalKind::Share || LastRefusal.kind == DosRefusalKind::Updating);
}

void SetWaitNotice(WaitNotice notice) { WaitHooks.notice = notice; }

void SetSaveWait(SaveWait wait) { WaitHooks.saveWait = wait; }

int AccessRetry(const std::function<int()>& attempt) {
  double start = ClockSeconds();
  int rc = attempt();
  bool told = false;
  while (WorthWaiting(rc) && !SecondsElapsed(start, 10)) {
    if (!told && WaitHooks.notice) WaitHooks.notice(LastRefusal.path, LastRefusal.kind == DosRefusalKind::Updating);
    told = true;
    SleepMilliseconds(500);
    rc = attempt();
  }
  return rc;
}

int SaveRetry(const std::function<int()>& attempt) {
  int rc = AccessRetry(attempt);
  if (WaitHooks.saveWait && WorthWaiting(rc) && !WaitHooks.saveWait(attempt, rc)) RuntimeErrorExit(5, 1);
  return rc;
}

int NamedFileRetry(const std::function<int()>& attempt) {
  int rc = AccessRetry(attempt);
  if (WaitHooks.saveWait && WorthWaiting(rc)) WaitHooks.saveWait(attempt, rc);
  return rc;
}
