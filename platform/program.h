#pragma once
#include <string>

// The running program: its standard descriptors, and where its game lies.

// First thing in main, before any file is opened. A descriptor 0, 1 or 2
// that the caller left closed is opened on /dev/null: otherwise the first
// data file opened would get it, and screen text or error reports written to
// "standard output" would land in that file. A write to a closed pipe is made
// to fail instead of killing the program, so that a program whose output
// goes nowhere still finishes its save. Ends the process (code 1) in the
// rare case that /dev/null cannot be opened.
void PrepareStandardDescriptors();

// True when standard input and standard output are both terminals.
bool StandardStreamsAreTerminals();

// V2CFG's program directory, ending in "/", or empty for the current
// directory. gameDir (empty when none was given) names it. Otherwise it is
// the directory of the path the program was started by (argv[0]) as typed,
// when that directory holds GAME.DAT, so that a copy or a symbolic link
// placed in a game directory works on that directory; a program started by
// its full path from a folder of programs (/usr/local/bin/V2CFG,
// ../build/bin/V2CFG), or found through PATH, works on the current
// directory.
std::string ProgramDirectory(const std::string& gameDir, const std::string& startedAs);

// The directory as the sysop should read it: absolute, links resolved, no
// "/" at the end; dir is "" for the current directory. dir as given when it
// cannot be resolved.
std::string DirectoryShownAs(const std::string& dir);

// Empty when path names an existing directory (symbolic links followed, as
// the sysop named it); else why not, as "PATH: no such directory" or
// "PATH is not a directory".
std::string CheckGameDirectory(const std::string& path);

// path as a name relative to the current directory (both made canonical, so
// ".." is resolved on the real directories and the name reaches the same
// file), or empty when either cannot be resolved.
std::string PathFromCurrentDirectory(const std::string& path);

// The value of the environment variable name, or empty when it is not set.
std::string EnvironmentValue(const char* name);
