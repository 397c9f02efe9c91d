#pragma once
#include "common/retry.h"

// V2CFG's save wait (set with SetSaveWait at its start): a line in a
// one-line box over row 12 names the held file while attempt is called
// again every 250 ms, until the file is free (rc holds the last result) or
// the sysop presses Escape (false). A dropped connection keeps waiting: the
// save loses nothing.
bool HeldFileWait(const FileAttempt& attempt, DosResult& rc);
