#include "nodes/nodefile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/gamedir.h"
#include "display/console.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "tests/support/file_holder.h"
#include "tests/support/game_dir_test.h"
#include "tests/support/screen_text.h"

namespace {

std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

const std::vector<std::string> DefaultLines = {
    "BBSNAME A Pretty Cool BBS", "BBSTYPE QBBS", ";COMPORT 0", ";FOSSIL", "LOCKBAUD 0",
    "STATUS ON", "STATFORE 3", "STATBACK 7", ";COLOR1", ";NODIRECT", ";UNUSED",
    "BBSDROP C:\\BBS", ";UNUSED", ";UNUSED", ";UNUSED"};

std::vector<std::string> WithBanner(int n, std::vector<std::string> rest) {
  rest.insert(rest.begin(), "**Ewan Tolk's Node Data System, for node " + std::to_string(n));
  return rest;
}

// Node 1 of a fictional board, distinct from the defaults in every line.
const std::vector<std::string> Node1Lines = {
    "**Ewan Tolk's Node Data System, for node 1", "BBSNAME The Far Board", "BBSTYPE WILDCAT",
    "COMPORT 2", "FOSSIL", "LOCKBAUD 38400", "STATUS ON", "STATFORE 3", "STATBACK 7", "COLOR1",
    "NODIRECT", "ALLNODES", "BBSDROP D:\\WC", "NOOPEN", "NORESET", "SUPEROPEN"};

class NodeFileTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    node = NodeConfig{};
  }
  std::vector<std::string> Lines() const {
    const NodeLines lines = FormatNodeLines(node);
    return {lines.begin(), lines.end()};
  }
  NodeConfig node;
};

NodeLines AsNodeLines(const std::vector<std::string>& lines) {
  NodeLines out;
  for (size_t k = 0; k < out.size() && k < lines.size(); ++k) out[k] = lines[k];
  return out;
}

TEST(NodeRecord, EachLineIsAFieldOfItsOwn) {
  const NodeConfig node = ParseNodeLines(AsNodeLines(Node1Lines));
  EXPECT_EQ(node.banner, Node1Lines[0]);
  EXPECT_EQ(node.bbsName, (KeyedValue{"BBSNAME ", "The Far Board"}));
  EXPECT_EQ(node.bbsType, (KeyedValue{"BBSTYPE ", "WILDCAT"}));
  EXPECT_EQ(node.comPort, "COMPORT 2");
  EXPECT_EQ(node.driver, "FOSSIL");
  EXPECT_EQ(node.lockedSpeed, (KeyedValue{"LOCKBAUD ", "38400"}));
  EXPECT_EQ(node.statusLine, "STATUS ON");
  EXPECT_EQ(node.statusForeground, "STATFORE 3");
  EXPECT_EQ(node.statusBackground, "STATBACK 7");
  EXPECT_EQ(node.specialAnsi, "COLOR1");
  EXPECT_EQ(node.noDirectWrites, "NODIRECT");
  EXPECT_EQ(node.dorinfo, "ALLNODES");
  EXPECT_EQ(node.dropPath, (KeyedValue{"BBSDROP ", "D:\\WC"}));
  EXPECT_EQ(node.noOpenCommand, "NOOPEN");
  EXPECT_EQ(node.noResetCommand, "NORESET");
  EXPECT_EQ(node.superOpen, "SUPEROPEN");
  EXPECT_EQ(FormatNodeLines(node), AsNodeLines(Node1Lines));
}

// One line of the defaults as read: the record writes it back as it came;
// normalised, lines 2, 3, 6 and 13 carry their keys' own text and keep what
// follows them, every other line stays as it came. Normalising again, or
// after reading the normalised lines back, changes nothing.
TEST(NodeRecord, ReadWrittenAndNormalised) {
  const std::string long42(42, 'p');
  struct Case {
    const char* what;
    int line;
    std::string read;
    std::string normal;
  };
  const Case cases[] = {
      {"a name as the editor writes it", 2, "BBSNAME Bobs Place", "BBSNAME Bobs Place"},
      {"a key in another form", 2, "bbsname:My Board", "BBSNAME My Board"},
      {"a key without its space", 2, "BBSNAMEMy Board", "BBSNAME y Board"},
      {"shorter than its key", 3, "x", "BBSTYPE "},
      {"an empty type", 3, "", "BBSTYPE "},
      {"a type the table does not have", 3, "BBSTYPE Mystic", "BBSTYPE Mystic"},
      {"the speed not locked", 6, "LOCKBAUD 0", "LOCKBAUD 0"},
      {"the speed not locked, in lower case", 6, "lockbaud 0", "LOCKBAUD 0"},
      {"a speed after '='", 6, "lockbaud=9600", "LOCKBAUD 9600"},
      {"a speed key without its space", 6, "LOCKBAUD", "LOCKBAUD "},
      {"a path that fills the line", 13, "BBSDROP " + long42, "BBSDROP " + long42},
      {"a path after a tab", 13, "BBSDROP\tC:\\BBS", "BBSDROP C:\\BBS"},
      {"an unknown com port", 4, "COM1", "COM1"},
      {"an unknown driver", 5, "SERIAL", "SERIAL"},
      {"a switch the game wrote", 10, ";NODE1", ";NODE1"},
      {"an unknown switch", 14, "XYZ", "XYZ"},
      {"the status line", 7, "STATUS OFF", "STATUS OFF"},
      {"a banner of another node", 1, "**Ewan Tolk's Node Data System, for node 9", "**Ewan Tolk's Node Data System, for node 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NodeLines read = AsNodeLines(WithBanner(1, DefaultLines));
    read[size_t(c.line - 1)] = c.read;
    NodeConfig node = ParseNodeLines(read);
    EXPECT_EQ(FormatNodeLines(node), read);
    NormaliseNodeConfig(node);
    NodeLines normal = read;
    normal[size_t(c.line - 1)] = c.normal;
    EXPECT_EQ(FormatNodeLines(node), normal);
    NodeConfig again = ParseNodeLines(FormatNodeLines(node));
    NormaliseNodeConfig(again);
    EXPECT_EQ(again, node);
  }
}

// A value set longer than its line holds is written cut to 50 characters.
TEST(NodeRecord, WrittenLinesAreCutTo50) {
  NodeConfig node = ParseNodeLines(AsNodeLines(WithBanner(1, DefaultLines)));
  node.bbsName.value = std::string(60, 'n');
  node.comPort = std::string(51, 'c');
  const NodeLines lines = FormatNodeLines(node);
  EXPECT_EQ(lines[1], "BBSNAME " + std::string(42, 'n'));
  EXPECT_EQ(lines[3], std::string(50, 'c'));
}

TEST_F(NodeFileTest, NameIsNodeAndNumberInTheGameDirectory) {
  EXPECT_EQ(NodeFileName(1), GameDir + "NODE1.DAT");
  EXPECT_EQ(NodeFileName(0), GameDir + "NODE0.DAT");
  EXPECT_EQ(NodeFileName(32767), GameDir + "NODE32767.DAT");
}

// A node without a file: made from node 1 when it exists, else from the
// defaults; every node but 1 shows the notice (even over the defaults) and
// waits for a key. A node 1 that waited for a key would end the headless run.
TEST_F(NodeFileTest, MissingNodeFileIsCreated) {
  struct Case { int16_t node; bool node1Exists; bool notice; std::vector<std::string> lines; };
  const std::vector<std::string> node1Rest(Node1Lines.begin() + 1, Node1Lines.end());
  const Case cases[] = {
      {3, false, true, WithBanner(3, DefaultLines)},
      {1, false, false, WithBanner(1, DefaultLines)},
      {5, true, true, WithBanner(5, node1Rest)},
      {0, true, true, WithBanner(0, node1Rest)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("node " + std::to_string(c.node));
    ASSERT_EQ(system(("rm -f '" + dir + "'*").c_str()), 0);
    if (c.node1Exists) WriteText(GameDir + "NODE1.DAT", Crlf(Node1Lines));
    ConsoleClearScreen();
    if (c.notice) AddHeadlessKeys(" ");
    PrepareNodeConfig(c.node, node);
    EXPECT_EQ(Lines(), c.lines);
    EXPECT_EQ(ReadText(NodeFileName(c.node)), Crlf(c.lines));
    // The notice stands on the third row, after two empty ones.
    const std::string notice =
        c.notice ? "\n\n  ** Creating Node " + std::to_string(c.node) + "'s data with Node 1's attributes **" : "";
    EXPECT_EQ(ScreenText(), notice);
    if (c.node1Exists) {
      EXPECT_EQ(ReadText(GameDir + "NODE1.DAT"), Crlf(Node1Lines));
    }
  }
}

TEST_F(NodeFileTest, ExistingNodeFileIsReadAsItStands) {
  // Its first line is kept even when it is not this node's banner.
  std::vector<std::string> lines = Node1Lines;
  lines[0] = "whatever the sysop put here";
  WriteText(GameDir + "NODE4.DAT", Crlf(lines));
  PrepareNodeConfig(4, node);
  EXPECT_EQ(Lines(), lines);
  EXPECT_EQ(ScreenText(), "");
  EXPECT_EQ(ReadText(GameDir + "NODE4.DAT"), Crlf(lines));
}

TEST_F(NodeFileTest, ReadingCutsLongLinesAndFillsMissingOnes) {
  const std::string long60(60, 'x');
  const std::string long300(300, 'y');
  struct Case { const char* what; std::string file; std::vector<std::string> lines; };
  std::vector<std::string> sixteen(16, "");
  const Case cases[] = {
      {"three lines", "A\r\nB\r\nC\r\n", {"A", "B", "C", "", "", "", "", "", "", "", "", "", "", "", "", ""}},
      {"lone LF and no last line end", "A\nB\r\nC", {"A", "B", "C", "", "", "", "", "", "", "", "", "", "", "", "", ""}},
      {"long lines", long60 + "\r\n" + long300 + "\r\nend\r\n",
       {long60.substr(0, 50), long300.substr(0, 50), "end", "", "", "", "", "", "", "", "", "", "", "", "", ""}},
      {"empty file", "", sixteen},
      {"more than 16 lines", Crlf(Node1Lines) + "EXTRA\r\n", Node1Lines},
  };
  for (const Case& c : cases) {
    WriteText(GameDir + "NODE2.DAT", c.file);
    ReadNodeFile(2, node);
    EXPECT_EQ(Lines(), c.lines) << c.what;
    // Written back: exactly 16 lines, CR LF each, the cut lines stay cut.
    WriteNodeFile(2, node);
    EXPECT_EQ(ReadText(GameDir + "NODE2.DAT"), Crlf(c.lines)) << c.what;
  }
}

TEST_F(NodeFileTest, WriteCutsLinesAndKeepsThePermissionBits) {
  WriteText(GameDir + "NODE6.DAT", "old\r\n");
  ASSERT_EQ(chmod((GameDir + "NODE6.DAT").c_str(), 0640), 0);
  node.banner = std::string(70, 'L');
  node.superOpen = "last";
  WriteNodeFile(6, node);
  std::vector<std::string> expected(16, "");
  expected[0] = std::string(50, 'L');
  expected[15] = "last";
  EXPECT_EQ(ReadText(GameDir + "NODE6.DAT"), Crlf(expected));
  struct stat st;
  ASSERT_EQ(stat((GameDir + "NODE6.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(NodeFileTest, FileNamesIgnoreLetterCase) {
  WriteText(GameDir + "node7.dat", Crlf(Node1Lines));
  PrepareNodeConfig(7, node);
  EXPECT_EQ(Lines(), Node1Lines);
  node.bbsName.value = "Changed";
  WriteNodeFile(7, node);
  std::vector<std::string> expected = Node1Lines;
  expected[1] = "BBSNAME Changed";
  EXPECT_EQ(ReadText(GameDir + "node7.dat"), Crlf(expected));
  EXPECT_NE(access((GameDir + "NODE7.DAT").c_str(), F_OK), 0) << "a second file beside the first";
}

TEST_F(NodeFileTest, FailuresEndWithTheRunTimeErrorReport) {
  // Reading a file that is not there, and saving into a directory that is not there.
  EXPECT_EXIT(ReadNodeFile(9, node), testing::ExitedWithCode(2), "Runtime error 2");
  // A directory where the node file should be is never replaced.
  ASSERT_EQ(mkdir((GameDir + "NODE3.DAT").c_str(), 0755), 0);
  EXPECT_EXIT((AddHeadlessKeys(" "), UseVirtualClock({2026, 12, 22, 12, 0, 0, 0}), PrepareNodeConfig(3, node)),
              testing::ExitedWithCode(5), "Runtime error 5");
  struct stat st;
  ASSERT_EQ(stat((GameDir + "NODE3.DAT").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  GameDir = dir + "missing/";
  EXPECT_EXIT(WriteNodeFile(9, node), testing::ExitedWithCode(3), "Runtime error 3");
}

// Leaving a node always saves its file, never through a link: a link is
// refused when the node is entered, before the sysop edits it, and the file
// it points to stays as it was.
TEST_F(NodeFileTest, NodeFileThatIsALinkIsRefusedBeforeTheEdit) {
  const std::string outside = dir + "outside.dat";
  { std::ofstream(outside) << "kept\r\n"; }
  ASSERT_EQ(symlink(outside.c_str(), (GameDir + "NODE2.DAT").c_str()), 0);
  EXPECT_EXIT(PrepareNodeConfig(2, node), testing::ExitedWithCode(1), "^NODE2.DAT is a symbolic link; not written\n$");
  std::ifstream in(outside);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "kept\r\n");
}

TEST_F(NodeFileTest, SaveWaitsForANodeReadingTheFile) {
  const std::string name = GameDir + "NODE1.DAT";
  WriteText(name, Crlf(Node1Lines));
  node.banner = "new";
  Holder holder(name, DosReadDenyNone, 1500);
  ASSERT_TRUE(holder.Held());
  const auto start = std::chrono::steady_clock::now();
  WriteNodeFile(1, node);
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  holder.Release();
  EXPECT_GE(waited, 1.0);
  EXPECT_EQ(ReadText(name).substr(0, 5), "new\r\n");

  // A node that never lets go: after ten seconds the save is a fatal error
  // and the file is left as it was.
  Holder reader(name, DosReadDenyNone, 120000);
  ASSERT_TRUE(reader.Held());
  const std::string before = ReadText(name);
  node.banner = "newer";
  EXPECT_EXIT((UseVirtualClock({2026, 12, 22, 23, 59, 55, 0}), WriteNodeFile(1, node)), testing::ExitedWithCode(5),
              "Runtime error 5");
  reader.Release();
  EXPECT_EQ(ReadText(name), before);
}

// A node file that another process holds against reading (another V2CFG
// in the middle of saving it) is there all the same: it is waited for and
// read, never taken for missing and replaced by a copy of node 1.
TEST_F(NodeFileTest, NodeFileHeldAgainstReadingIsReadNotReplaced) {
  WriteText(GameDir + "NODE1.DAT", Crlf(Node1Lines));
  std::vector<std::string> node3 = WithBanner(3, DefaultLines);
  node3[1] = "BBSNAME Node Three";
  const std::string name = GameDir + "NODE3.DAT";
  WriteText(name, Crlf(node3));

  Holder holder(name, DosWriteDenyAll, 700);
  ASSERT_TRUE(holder.Held());
  AddHeadlessKeys(" ");  // a creating notice would wait for it
  PrepareNodeConfig(3, node);
  holder.Release();
  EXPECT_EQ(Lines(), node3);
  EXPECT_EQ(ScreenText(), "");
  EXPECT_EQ(ReadText(name), Crlf(node3));

  // Held for good: a fatal error after the ten seconds, the file untouched.
  ClearHeadlessKeys();
  Holder writer(name, DosWriteDenyAll, 120000);
  ASSERT_TRUE(writer.Held());
  EXPECT_EXIT((AddHeadlessKeys(" "), UseVirtualClock({2026, 12, 22, 12, 0, 0, 0}), PrepareNodeConfig(3, node)),
              testing::ExitedWithCode(5), "Runtime error 5");
  writer.Release();
  EXPECT_EQ(ReadText(name), Crlf(node3));
}

// The save run by the crash test below in a child process under strace.
TEST(NodeFileCrashChild, DISABLED_Save) {
  const char* dir = getenv("VALE_NODE_CRASH_DIR");
  ASSERT_NE(dir, nullptr);
  GameDir = dir;
  NodeLines lines;
  for (int k = 0; k < NodeLineCount; ++k) lines[size_t(k)] = "NEW LINE " + std::to_string(k + 1);
  WriteNodeFile(8, ParseNodeLines(lines));
}

std::string SelfPath() {
  char self[4096];
  ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
  if (len <= 0) return "";
  self[len] = 0;
  return self;
}

// Runs the child save under strace; returns the wait status of the run.
int RunChildSave(const std::string& straceArgs) {
  // The leak checker of a sanitizer build cannot run under a tracer.
  const std::string cmd = "ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" strace -f " + straceArgs + " '" + SelfPath() +
                          "' --gtest_also_run_disabled_tests --gtest_filter=NodeFileCrashChild.DISABLED_Save"
                          " >/dev/null 2>&1";
  return system(cmd.c_str());
}

// Kills the save at every write, flush, close and rename it makes, and fails
// each write as a full disk would: NODE8.DAT is always either the old file
// or the complete new one, and a save that failed is reported as a failure.
TEST_F(NodeFileTest, SaveKilledOrFailedAtAnyStepLeavesTheOldFile) {
  if (system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  const std::string name = GameDir + "NODE8.DAT";
  const std::string oldContent = Crlf(Node1Lines);
  std::vector<std::string> newLines;
  for (int k = 1; k <= 16; ++k) newLines.push_back("NEW LINE " + std::to_string(k));
  const std::string newContent = Crlf(newLines);
  setenv("VALE_NODE_CRASH_DIR", GameDir.c_str(), 1);
  const std::string trace = BesideDir(".trace");

  struct Injection { const char* syscall; const char* action; };
  const Injection injections[] = {
      {"write", "signal=KILL"}, {"write", "error=ENOSPC"}, {"fsync", "signal=KILL"},
      {"fdatasync", "signal=KILL"}, {"close", "signal=KILL"}, {"rename", "signal=KILL"},
      {"renameat", "signal=KILL"}, {"renameat2", "signal=KILL"},
  };
  int injected = 0, reported = 0;
  for (const Injection& inj : injections) {
    // How often the clean run makes this call.
    WriteText(name, oldContent);
    ASSERT_EQ(RunChildSave(std::string("-o '") + trace + "' -e trace=" + inj.syscall), 0);
    ASSERT_EQ(ReadText(name), newContent);
    const std::string count = "grep -c -E '^[0-9]+ +" + std::string(inj.syscall) + "\\(' '" + trace + "'";
    FILE* p = popen(count.c_str(), "r");
    ASSERT_NE(p, nullptr);
    int calls = 0;
    if (fscanf(p, "%d", &calls) != 1) calls = 0;
    pclose(p);
    for (int when = 1; when <= calls; ++when) {
      SCOPED_TRACE(std::string(inj.syscall) + " " + inj.action + " at call " + std::to_string(when));
      WriteText(name, oldContent);
      const int status = RunChildSave(std::string("-o /dev/null -e trace=") + inj.syscall + " -e inject=" +
                                      inj.syscall + ":" + inj.action + ":when=" + std::to_string(when));
      const std::string now = ReadText(name);
      EXPECT_TRUE(now == oldContent || now == newContent) << now;
      // A kill may come after the save is done; a failed save must leave the
      // old file and end with the run-time error report of a full disk.
      const bool killed = WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL);
      if (!killed && WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        EXPECT_EQ(WEXITSTATUS(status), 101);
        EXPECT_EQ(now, oldContent);
        ++reported;
      }
      ++injected;
    }
  }
  unlink(trace.c_str());
  EXPECT_GT(injected, 10);
  EXPECT_GT(reported, 0) << "no injected write error reached the save";
}

}  // namespace
