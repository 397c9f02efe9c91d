#pragma once
#include <string>

// File names of the world editors, set by V2CFG at start-up and kept for
// the whole run.

extern std::string ExtractFilePath;  // game directory + "CRAP.DAT": offered by the extract command
extern std::string MapFilePath;      // game directory + "MAP.DAT"
