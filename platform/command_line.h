#pragma once
#include <string>
#include <vector>

// The command line of each program, read by the conventions of a Linux
// command line.

// The version every program prints for --version.
inline constexpr const char ToolsVersion[] = "1.00";

struct CommandLine {
  bool help = false;     // -h or --help
  bool version = false;  // --version
  bool cp437 = false;    // --cp437: send the raw CP437 bytes, as VALE_CHARSET=cp437
  std::vector<std::string> operands;  // every other argument, in order
  std::string badOption;  // the first option that is none of the above
};

// What the command line asks of the console. Each program sets it before it
// starts its console, and the console start-up reads it: cp437 sends the
// raw CP437 bytes whatever the locale says, as VALE_CHARSET=cp437 does.
struct ConsoleOptions {
  bool cp437 = false;
};
extern ConsoleOptions CommandLineConsole;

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

// The start of every program, before any data file is opened: closed
// standard descriptors opened on /dev/null, the program named for its error
// lines, the command line read into `line` and answered. Returns the exit
// code when the program ends here, or -1 when it is to run.
int BeginProgram(const char* program, const char* usage, size_t maxOperands, int argc,
                 char** argv, CommandLine& line);
