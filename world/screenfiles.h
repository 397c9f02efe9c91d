#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dosfile.h"
#include "world/mapscreen.h"

// Files of screens as the world editors meet them: whether a record is
// there before it is read, adding a screen to a file, and the
// default names the editors offer.

// True when record n is certainly not in the file of screens: n below 1,
// no regular file of that name, or n beyond its whole records. A file that
// is there but cannot be opened now (held by a node beyond the access
// retry) gives false, so that reading it reports the error.
bool MapRecordMissing(std::string_view file, int32_t n);

// Adds screen to the file as its next record and gives that record's
// number in n (1 for a file that did not exist, which is created). Returns
// 0 or the DOS error: a name the sysop typed never ends the program. The
// open of an existing file rides out other nodes with the access retry; a
// write that fails leaves the file as it was.
DosResult AppendScreenToFile(const std::string& file, const MapScreen& screen, int32_t& n);

// What the sysop is told when a file he named cannot be used: the name as
// he typed it and the reason ("x.dat: Path not found", "maps is a
// directory").
std::string FileProblemText(const std::string& file, const DosResult& rc);

// Why a file of screens the sysop named cannot be imported from, or an empty
// text when it can; records gets its whole records then.
std::string ScreenFileProblem(const std::string& file, int64_t& records);

// A problem line of the world editors at (3, 24), in red, until the next key.
void ShowFileProblem(const std::string& text);

// The shortest name that denotes the same file as path from the current
// directory: path relative to it (the bare name in the directory itself) or
// path as it is, whichever is shorter. path as given when the current
// directory cannot be found.
std::string ShortestFileName(const std::string& path);

// The name a 40-character field gave back for the default `offered`: a
// default longer than the field comes back cut when Enter takes it as it
// stands, and the cut name would be another file, so the whole default is
// kept then. Anything else typed is the name as typed.
std::string FieldFileName(const std::string& offered, const std::string& typed, size_t fieldLength);
