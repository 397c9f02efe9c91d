#pragma once
// The update lock's part in a whole-file replacement (see dosfile.h).
// Internal to platform/.
#include <cstddef>
#include <string>

namespace dosfs {

// A file of ours that is renamed over a file whose update lock we hold
// takes the lock before the rename, so the new file is never unguarded; the
// lock of the old file is dropped only after the rename, when a waiter that
// gets it sees the name moved on. Returns the descriptor locking src, or -1.
int LockForReplacement(const std::string& src, const std::string& dst, size_t& held);
// dup3 keeps the descriptor number that the caller's DosUpdateLock holds,
// and closes (unlocks) the replaced file's description in the same step.
void MoveUpdateLock(int fd, size_t held);

}  // namespace dosfs
