#pragma once
#include <string>
#include <string_view>

// Program-wide values of V2CFG, set at start-up and kept for the whole run.
// The program directory itself is GameDir (common/gamedir.h).

extern std::string ExtractFilePath;  // program directory + "CRAP.DAT"
extern std::string MapFilePath;      // program directory + "MAP.DAT"
extern bool NodeFileFound;           // NODE1.DAT existed at start-up

// The directory of the running executable, ending in "/".
std::string ProgramDir();
// The directory part of a path, ending in "/" ("/" for a path without one).
std::string DirectoryOfPath(std::string_view path);

// True when standard input and standard output are both terminals.
bool StandardStreamsAreTerminals();
