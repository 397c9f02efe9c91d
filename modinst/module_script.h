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
