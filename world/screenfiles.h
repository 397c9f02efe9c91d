#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Files of screens as the world editors meet them: whether a record is
// there before it is read, adding the current screen to a file, and the
// default names the editors offer.

// True when record n is certainly not in the file of screens: n below 1,
// no regular file of that name, or n beyond its whole records. A file that
// is there but cannot be opened now (held by a node beyond the access
// retry) gives false, so that reading it reports the error.
bool MapRecordMissing(std::string_view file, int32_t n);

// Adds CurrentScreen to the file as its next record and returns that
// record's number (1 for a file that did not exist, which is created).
// The open of an existing file rides out other nodes with the access retry;
// a write that fails leaves the file as it was. Every failure ends the
// program with the run-time error report.
int32_t AppendScreenToFile(const std::string& file);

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
