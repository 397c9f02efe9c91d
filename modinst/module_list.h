#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dosfile.h"

// "3rdparty.dat": the text file that lists the installed modules, one line
// each, written as two spaces, "`0" and the module name.

// The module name as it shows in the list: colour codes removed, spaces
// trimmed at both ends.
std::string VisibleModuleName(std::string_view text);

// The number (from 1) of the first line of the text file whose visible text
// equals the visible text of `text` (letter case counts); 0 when none does,
// when that text is empty, or when the file does not exist. A whole-line
// match keeps a module named Tower apart from a module named Glass Tower.
int32_t FindLineContaining(std::string_view text, std::string_view file);

// Removes line n of a text file. The other lines are written to a scratch
// file created exclusively beside it (no other run's, no planted link),
// which then replaces the file in one step, so the list is never missing or
// half written; a file that held line n alone is deleted. A line number the
// file does not have changes nothing. The list is read as a stream, in
// bounded memory whatever its size. A failure (after the access retry) ends
// the program with the run-time error report and exit code 1.
void DeleteLine(int32_t n, std::string_view file);

// Appends one line to the list, creating a missing list, with the access
// retry; 0 or the DOS error. A line that cannot be written whole is removed.
DosResult AppendModuleLine(std::string_view line, std::string_view file);
