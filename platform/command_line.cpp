/*
 * Turns the argument list into a CommandLine and settles whether the program runs at all. Parsing
 * only records and prints nothing; the answer step acts once every argument has been read, so the
 * order of options does not matter.
 */
#include "platform/command_line.h"

#include <cstdio>
#include <string_view>

#include "platform/exit.h"
#include "platform/program.h"

ConsoleOptions CommandLineConsole;

CommandLine ParseCommandLine(int argCount, const char* const* args) {
  CommandLine line;
  bool options = true;
  for (int i = 0; i < argCount; ++i) {
    const std::string_view arg = args[i];
    // An empty argument or a lone "-" is shorter than two characters and so counts as an operand.
    if (!options || arg.size() < 2 || arg[0] != '-') {
      line.operands.emplace_back(arg);
    } else if (arg == "--") {
      options = false;
    } else if (arg == "-h" || arg == "--help") {
      line.help = true;
    } else if (arg == "--version") {
      line.version = true;
    } else if (arg == "--cp437") {
      line.cp437 = true;
    } else if (line.badOption.empty()) {
      line.badOption = arg;
    }
  }
  return line;
}

int AnswerCommandLine(const CommandLine& line, const char* program, const char* usage,
                      size_t maxOperands) {
  // Help goes first: "-x --help" prints the usage and returns 0, despite the bad option.
  if (line.help) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (line.version) {
    std::printf("%s %s\n", program, ToolsVersion);
    return 0;
  }
  if (!line.badOption.empty()) {
    std::fprintf(stderr, "%s: unknown option %s\n", program, line.badOption.c_str());
  } else if (line.operands.size() > maxOperands) {
    // Index maxOperands is the first operand too many: with a limit of 1, "a b c" names b.
    std::fprintf(stderr, "%s: unexpected argument %s\n", program,
                 line.operands[maxOperands].c_str());
  } else {
    return -1;
  }
  std::fputs(usage, stderr);
  return 2;
}

int BeginProgram(const char* program, const char* usage, size_t maxOperands, int argc,
                 char** argv, CommandLine& line) {
  // Must precede any open, which would otherwise take a free descriptor 1 or 2 and receive the
  // printed output.
  PrepareStandardDescriptors();
  SetProgramName(program);
  line = ParseCommandLine(argc - 1, argv + 1);
  return AnswerCommandLine(line, program, usage, maxOperands);
}
