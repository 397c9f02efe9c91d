#pragma once
#include <string>
#include <vector>

// The start of each program: its standard descriptors and its command line,
// read by the conventions of a Linux command line.

// The version every program prints for --version.
inline constexpr const char ToolsVersion[] = "1.00";

// First thing in main, before any file is opened. A descriptor 0, 1 or 2
// that the caller left closed is opened on /dev/null: otherwise the first
// data file opened would get it, and screen text or error reports written to
// "standard output" would land in that file. A write to a closed pipe is made
// to fail instead of killing the program, so that a program whose output
// goes nowhere still finishes its save. Ends the process (code 1) in the
// rare case that /dev/null cannot be opened.
void PrepareStandardDescriptors();

struct CommandLine {
  bool help = false;     // -h or --help
  bool version = false;  // --version
  bool cp437 = false;    // --cp437: send the raw CP437 bytes, as VALE_CHARSET=cp437
  std::vector<std::string> operands;  // every other argument, in order
  std::string badOption;  // the first option that is none of the above
};

// Reads the arguments after the program name. "--" ends the options, so an
// operand may begin with "-"; a lone "-" is an operand.
CommandLine ParseCommandLine(int argCount, const char* const* args);

// The common part of every program's command line: prints the usage on
// standard output for --help, the version for --version (both: exit 0), and
// for an unknown option or more than maxOperands operands an error line and
// the usage on standard error (exit 2). Returns the exit code, or -1 when
// the program is to run.
int AnswerCommandLine(const CommandLine& line, const char* program, const char* usage,
                      size_t maxOperands);

// V2CFG's program directory, ending in "/", or empty for the current
// directory. gameDir (empty when none was given) names it. Otherwise it is
// the directory of the path the program was started by (argv[0]) as typed,
// so that a symbolic link placed in a game directory works on that
// directory; a bare name was found through PATH, whose folders are shared
// program folders, so it means the current directory.
std::string ProgramDirectory(const std::string& gameDir, const std::string& startedAs);

// Empty when path names an existing directory (symbolic links followed, as
// the sysop named it); else why not, as "PATH: no such directory" or
// "PATH is not a directory".
std::string CheckGameDirectory(const std::string& path);
