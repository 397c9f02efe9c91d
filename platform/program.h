#pragma once
#include <string>
#include <string_view>

// The running program: where it lies, and what its standard streams are.

// The directory of the running executable, ending in "/".
std::string ProgramDir();
// The directory part of a path, ending in "/" ("/" for a path without one).
std::string DirectoryOfPath(std::string_view path);

// True when standard input and standard output are both terminals.
bool StandardStreamsAreTerminals();
