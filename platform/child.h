#pragma once
#include <string>
#include <vector>

// Running another program (the sysop's text editor) and waiting for it.

// Runs `program` with `args` as its arguments, through no shell: a name
// without "/" is looked for in the directories of PATH, a name with one is
// used as it stands. Waits until the program ends; its exit status is its
// own business. Returns 0 when it ran, the DOS error 2 when it was not found
// and 8 when it could not be loaded (not a program, not executable, or an
// argument list too long for the system).
int RunChildProgram(const std::string& program, const std::vector<std::string>& args);

// A file name passed as an argument: one that begins with "-" gets "./" in
// front, so that the program reads it as a file and never as an option.
std::string SafeFileArgument(const std::string& name);
