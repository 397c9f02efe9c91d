#pragma once

// CLEARON: rewrites TRADER.DAT of the current directory with every player
// marked as not on now, not battling and not busy, and deletes UPDATE.TMP,
// the positions of the players on now. For use after a node has crashed.
// Returns the exit code (0 on every normal end).
int ClearPlayersOffline();
