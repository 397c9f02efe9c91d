#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The module script (".rud"): a text file read line by line. The first word
// of a line, upper-cased, is its key; lines with any other first word are
// comments.
//   IGMNAME: <name>                 the module name (the last such line wins)
//   REPLACESCREEN: <block> <record> [SHOW]
//                                   put screen <record> on world block <block>
//   INSTALLMESSAGE:                 the rest of the script is a message
//
// Installing reads the screens from the module data file and keeps every
// screen it overwrites as record <record> of the backup file; uninstalling
// reads record <record> of the backup file back into the block's screen.
//
// A run holds WORLD.DAT's update lock from start to end, loads the world
// once, and plans every change while it writes its lines, as record numbers:
// no screen is held in memory. The screens are copied between the files at
// the end, in runs of neighbouring records through one bounded buffer; the
// screen file and MAP.DAT stay open (read, deny write) until the last write
// that reads them. The writes go in this order, so that a kill or a power
// loss at any point leaves either nothing of the module visible, or a
// backup file that holds every screen replaced, which the next run (an
// uninstall) puts back:
//   1. install: the screens the lines replace written into the backup file,
//      under a hidden name of its own that nothing reads, which is flushed
//      and renamed to NAME.sav (over an old backup of ours only, never over
//      a link), the directory flushed.
//      Before it, nothing visible changed. A run that halts after it but
//      before MAP.DAT's first write (a node holding MAP.DAT past the retry)
//      deletes the backup again, so its failure leaves no install behind.
//   2. MAP.DAT, under one write-deny-all open: the added records appended
//      (a full disk stops the run here, MAP.DAT cut back and the backup
//      deleted: nothing changed), then the replaced ones overwritten, then
//      flushed. The replaced screens now show; the added ones are not on
//      any block yet.
//   3. WORLD.DAT, saved once and atomically (written beside, flushed,
//      renamed over): the blocks point at the added screens, the visibility
//      flags change.
//   4. install: the copies of the added screens go into the backup, which
//      is flushed. Until then their records are gaps, which an uninstall
//      skips, so one after a crash in 2 or 3 adds no module screen to the
//      world.
// The caller then appends the name to 3rdparty.dat, flushed before the run
// reports (install), or removes it and deletes the backup (uninstall), still
// under the lock. An uninstall changes nothing before its step 2 and deletes
// the backup last, so after a crash it is simply run again.

enum class ScriptMode : uint8_t { Install, Uninstall };

// Carries out the script against MAP.DAT and WORLD.DAT of the current
// directory; the screen file is the module data file (install) or the
// backup file (uninstall). Returns the module name ("" without IGMNAME:).
// A missing WORLD.DAT ends the program with exit code 1 after its message,
// before anything is written.
std::string RunModuleScript(std::string_view script, std::string_view screenFile, ScriptMode mode);

// The script name with its last three characters replaced by `extension`:
// "dat" gives the module data file, "sav" the backup file.
std::string ModuleFileName(std::string_view script, std::string_view extension);
