#pragma once
#include <string>

// Which program is running, and where its game files lie. V2CFG finds every
// data file in its own directory; MODINST and CLEARON use the current one.
enum class ProgramKind { ConfigProgram, ModuleInstaller, OfflineReset };

extern ProgramKind CurrentProgram;
// Prefix of every data file name: the program directory ending in "/" for
// V2CFG, empty (the current directory) for MODINST and CLEARON.
extern std::string GameDir;

inline std::string GameFile(const std::string& name) { return GameDir + name; }
