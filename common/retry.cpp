/*
 * Repeats a file operation while another program holds the file. AccessRetry does the timed part;
 * SaveRetry and NamedFileRetry run it first, then pass an attempt still refused to the saveWait
 * hook. They differ in what giving up does.
 */
#include "common/retry.h"

#include "common/seconds.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "platform/exit.h"

WaitHookState WaitHooks;

bool WorthWaiting(const DosResult& rc) {
  return rc == DosAccessDenied && (rc.why.kind == DosRefusalKind::Share || rc.why.kind == DosRefusalKind::Updating);
}

void SetWaitNotice(WaitNotice notice) { WaitHooks.notice = notice; }

void SetSaveWait(SaveWait wait) { WaitHooks.saveWait = wait; }

DosResult AccessRetry(const FileAttempt& attempt) {
  double start = ClockSeconds();
  DosResult rc = attempt();
  bool told = false;
  // The time is checked before the sleep, so the last attempt can fall shortly after the ten
  // seconds.
  while (WorthWaiting(rc) && !SecondsElapsed(start, 10)) {
    if (!told && WaitHooks.notice) WaitHooks.notice(rc.why.path, rc.why.kind == DosRefusalKind::Updating);
    told = true;
    SleepMilliseconds(500);
    rc = attempt();
  }
  return rc;
}

DosResult SaveRetry(const FileAttempt& attempt) {
  DosResult rc = AccessRetry(attempt);
  if (WaitHooks.saveWait && WorthWaiting(rc) && !WaitHooks.saveWait(attempt, rc)) RuntimeErrorExit(rc, 1);
  return rc;
}

DosResult NamedFileRetry(const FileAttempt& attempt) {
  DosResult rc = AccessRetry(attempt);
  // The hook's answer can be dropped: rc goes by reference and carries the outcome.
  if (WaitHooks.saveWait && WorthWaiting(rc)) WaitHooks.saveWait(attempt, rc);
  return rc;
}
