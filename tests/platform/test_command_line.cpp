/*
 * Checks the command line in two stages: parsing into flags, operands and a bad option, then
 * turning that result into output and an exit code. Both tests walk a table, and the second hands
 * the parser's result straight to the answering function. The arguments carry no program name, so
 * the first one already counts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.h"

namespace {

// An empty list gives a count of 0 and a pointer that may be null, so the parser must go by the
// count.
CommandLine Parse(std::vector<const char*> args) { return ParseCommandLine(int(args.size()), args.data()); }

TEST(CommandLineTest, OptionsAndOperands) {
  struct Case {
    std::vector<const char*> args;
    bool help, version, cp437;
    std::vector<std::string> operands;
    std::string badOption;
  };
  // Options match only as a whole, so "-hv" and "--help=1" are bad, and of two bad options the
  // first is kept.
  const Case cases[] = {
      {{}, false, false, false, {}, ""},
      {{"--help"}, true, false, false, {}, ""},
      {{"-h"}, true, false, false, {}, ""},
      {{"--version"}, false, true, false, {}, ""},
      {{"--cp437", "TOWER"}, false, false, true, {"TOWER"}, ""},
      {{"TOWER", "--cp437"}, false, false, true, {"TOWER"}, ""},
      {{"/bbs/vale", "extra"}, false, false, false, {"/bbs/vale", "extra"}, ""},
      // "--" ends the options: a name may begin with "-".
      {{"--", "--help", "-x"}, false, false, false, {"--help", "-x"}, ""},
      {{"-"}, false, false, false, {"-"}, ""},
      {{"-x", "--frob"}, false, false, false, {}, "-x"},
      {{"--help=1"}, false, false, false, {}, "--help=1"},
      {{"-hv"}, false, false, false, {}, "-hv"},
  };
  for (const Case& c : cases) {
    const CommandLine line = Parse(c.args);
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(line.help, c.help) << what;
    EXPECT_EQ(line.version, c.version) << what;
    EXPECT_EQ(line.cp437, c.cp437) << what;
    EXPECT_EQ(line.operands, c.operands) << what;
    EXPECT_EQ(line.badOption, c.badOption) << what;
  }
}

// What each program does with its command line: the exit code, and what
// goes to standard output and to standard error.
TEST(CommandLineTest, AnswersHelpVersionAndUsageErrors) {
  struct Case {
    std::vector<const char*> args;
    size_t maxOperands;
    // -1 means that nothing was answered and the program goes on.
    int code;
    std::string out, err;
  };
  // Help comes before the operand check: "-h" with a stray operand still gives 0.
  const Case cases[] = {
      {{"--help"}, 0, 0, "Usage: X\n", ""},
      {{"-h", "stray"}, 0, 0, "Usage: X\n", ""},
      {{"--version"}, 0, 0, "PROG 1.00\n", ""},
      {{}, 0, -1, "", ""},
      {{"--cp437"}, 0, -1, "", ""},
      {{"GAMEDIR"}, 1, -1, "", ""},
      {{"GAMEDIR", "more"}, 1, 2, "", "PROG: unexpected argument more\nUsage: X\n"},
      {{"anything"}, 0, 2, "", "PROG: unexpected argument anything\nUsage: X\n"},
      {{"--bogus", "x"}, 1, 2, "", "PROG: unknown option --bogus\nUsage: X\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int code = AnswerCommandLine(Parse(c.args), "PROG", "Usage: X\n", c.maxOperands);
    // Both captures end before the checks, so failure messages are not swallowed.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string what = c.args.empty() ? "(none)" : c.args[0];
    EXPECT_EQ(code, c.code) << what;
    EXPECT_EQ(out, c.out) << what;
    EXPECT_EQ(err, c.err) << what;
  }
}

}  // namespace
