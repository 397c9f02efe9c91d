#pragma once
#include <functional>
#include <string>

#include "platform/dosfile.h"

// The access retry against other nodes, and the waits of saves.

// The access retry: runs attempt until it returns something other than 5,
// waiting 500 ms between attempts, for at most 10 seconds. Only a share
// conflict is waited for: a 5 for a directory, a device, a link or a missing
// permission (the result says why) ends the retry at once. Returns the last
// result (0, another error, or 5 when the time ran out).
using FileAttempt = std::function<DosResult()>;
DosResult AccessRetry(const FileAttempt& attempt);
// True for a 5 worth waiting for: a share conflict or another updater.
bool WorthWaiting(const DosResult& rc);

// A line for the sysop when a retry or an update has to wait for another
// program: MODINST and CLEARON write it on their stream. Called once per
// wait with the name of the file waited for; none by default.
using WaitNotice = void (*)(const std::string& file, bool update);
void SetWaitNotice(WaitNotice notice);

// The wait of a save past the access retry, while the file stays held:
// calls attempt until the file is free (rc then holds its result) or the
// sysop gives up (false). V2CFG sets one that shows the held file over the
// screen (HeldFileWait); without one, saves only retry.
using SaveWait = bool (*)(const FileAttempt& attempt, DosResult& rc);
void SetSaveWait(SaveWait wait);

// The program's two waiting hooks, set once at its start.
struct WaitHookState {
  WaitNotice notice = nullptr;
  SaveWait saveWait = nullptr;
};
extern WaitHookState WaitHooks;

// Saves: the access retry, and then the save wait, if one is set. Giving up
// ends the program with the run-time error report and exit code 1: nothing
// is thrown away while the sysop may still wait.
DosResult SaveRetry(const FileAttempt& attempt);
// The same wait for a file the sysop named himself (an extract file):
// giving up gives up that write alone and returns the error 5, so that the
// editor says so and goes on.
DosResult NamedFileRetry(const FileAttempt& attempt);
