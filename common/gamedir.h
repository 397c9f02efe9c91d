#pragma once
#include <cstdint>
#include <string>

// Where the game files lie. V2CFG finds every data file in its own
// directory; MODINST and CLEARON use the current one.

// What an operation does with a data file that is missing: V2CFG creates
// it, MODINST reports it. The calling program says which.
enum class MissingFile : uint8_t { Create, Report };

// Prefix of every data file name: the program directory ending in "/" for
// V2CFG, empty (the current directory) for MODINST and CLEARON.
extern std::string GameDir;

inline std::string GameFile(const std::string& name) { return GameDir + name; }
