#include "nodes/nodesetup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/gamedir.h"
#include "display/chooser.h"
#include "display/console.h"
#include "forms/menuform.h"
#include "nodes/nodefile.h"
#include "platform/dosfile.h"
#include "tests/support/editor_run.h"
#include "tests/support/file_bytes.h"
#include "tests/support/file_holder.h"
#include "tests/support/game_dir_test.h"

using namespace std::string_literals;

namespace {

using Lines = std::vector<std::string>;

std::string Crlf(const Lines& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\r\n";
  return out;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string Banner(int n) { return "**Ewan Tolk's Node Data System, for node " + std::to_string(n); }

Lines Defaults(int n) {
  return {Banner(n), "BBSNAME A Pretty Cool BBS", "BBSTYPE QBBS", ";COMPORT 0", ";FOSSIL", "LOCKBAUD 0",
          "STATUS ON", "STATFORE 3", "STATBACK 7", ";COLOR1", ";NODIRECT", ";UNUSED", "BBSDROP C:\\BBS",
          ";UNUSED", ";UNUSED", ";UNUSED"};
}

// A node of a fictional board, every switch the other way from the defaults.
Lines FarBoard(int n) {
  return {Banner(n), "BBSNAME The Far Board", "BBSTYPE Wildcat", "COMPORT 2", "FOSSIL", "LOCKBAUD 38400",
          "STATUS ON", "STATFORE 3", "STATBACK 7", "COLOR1", "NODIRECT", "ALLNODES", "BBSDROP D:\\WC",
          "NOOPEN", "NORESET", "SUPEROPEN"};
}

// The main screen of the default node 0 as the sysop sees it, rows 3 to 20.
const Lines DefaultScreen = {
    "                             EDITING NODE SETUP",
    "",
    "\u221a (1) Node Number      : 0",
    "  (2) BBS Name         : A Pretty Cool BBS",
    "  (3) BBS Software     : QBBS",
    "  (4) Path To Drop File: C:\\BBS",
    "  (5) Fossil/Internal  : Internal Com Routines",
    "  (6) Locked Port Speed: Port Not Locked",
    "  (7) Comport          : Read From Drop File",
    "  (8) Send Open Comports Command?  : Yes!",
    "  (9) Send Reset Comports Command? : Yes!",
    "  (A) Use Special ANSI Settings?   : No!",
    "  (B) Use direct screen writes?    : Yes!",
    "  (C) Copy setup from another QZ game.  (VALE & ZODEDODE)",
    "  (D) Use secondary ASYNC commands?: No!",
    "  ([) Go back a node",
    "  (]) Go forward a node",
    "  (Q) Quit To Main",
};

class NodeSetupTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    SetCurrentNodeNumber(0);
  }
  std::string Node(int n) const { return GameDir + "NODE" + std::to_string(n) + ".DAT"; }
  EditorRun Run(const std::string& keys) {
    EditorRun run = RunEditorOnKeys(NodeSetupEditor, keys);
    EXPECT_TRUE(run.returned) << "the editor still waited when the keys ran out";
    return run;
  }
};

// F7 at the notice's pause is no A (its scan code is "A").
TEST_F(NodeSetupTest, FirstVisitCreatesNodeZeroWithTheNotice) {
  const EditorRun run = Run(key::F(7) + "Q");
  ASSERT_EQ(run.waits.size(), 2u);  // F7 went to the pause, as one key
  const ScreenShot& notice = run.WaitShowing("Creating Node 0's data");
  EXPECT_EQ(notice.RowText(3), "  ** Creating Node 0's data with Node 1's attributes **");
  EXPECT_EQ(notice.RowText(5), "  [MORE]");
  EXPECT_EQ(run.waits[1].ScreenLines(3, 20), DefaultScreen);
  EXPECT_EQ(run.waits[1].RowText(21), "");
  EXPECT_EQ(run.waits[1].AttrAt(30, 3), 0x1F);  // the title white on blue
  EXPECT_EQ(run.waits[1].AttrAt(3, 5), 0x02);   // "(" green
  EXPECT_EQ(run.waits[1].AttrAt(4, 5), 0x0A);   // the key light green
  EXPECT_EQ(run.waits[1].AttrAt(26, 5), 0x0F);  // the value white
  EXPECT_EQ(ReadText(Node(0)), Crlf(Defaults(0)));
  EXPECT_EQ(CurrentNodeNumber(), 0);
}

// Every key of the table that changes the node, from a file whose every
// setting differs from the defaults, and the 16 lines written on Q.
TEST_F(NodeSetupTest, KeysChangeTheLinesWrittenOnLeaving) {
  struct Case { const char* name; std::string keys; std::vector<std::pair<int, std::string>> changed; };
  const Case cases[] = {
      {"nothing", "Q", {}},
      {"Escape is ignored", "\x1bQ", {}},
      {"2 a new name", "2Bobs Place\rQ", {{2, "BBSNAME Bobs Place"}}},
      // the line holds 50: the 40-wide field scrolls to 42 characters
      {"2 cut to the line", "2" + std::string(45, 'n') + "\rQ", {{2, "BBSNAME " + std::string(42, 'n')}}},
      {"2 Escape", "2xyz\x1bQ", {}},
      {"4 a new path", "4/var/bbs/drop\rQ", {{13, "BBSDROP /var/bbs/drop"}}},
      {"5 once", "5Q", {{5, ";FOSSIL"}}},
      {"5 twice", "55Q", {{5, "XFOSSIL"}}},
      {"5 three times", "555Q", {{5, "FOSSIL"}}},
      {"8", "8Q", {{14, ";UNUSED"}}},
      {"8 twice", "88Q", {{14, "NOOPEN"}}},
      {"9", "9Q", {{15, ";UNUSED"}}},
      {"A", "AQ", {{10, ";NODE1"}}},
      {"A twice", "AAQ", {{10, "COLOR1"}}},
      {"B", "BQ", {{11, ";NODIRECT"}}},
      {"B twice", "BBQ", {{11, "NODIRECT"}}},
      {"D", "DQ", {{16, ";UNUSED"}}},
      {"3 type 2 keeps line 12", "32Q", {{3, "BBSTYPE PCBoard12"}}},
      {"3 type 5, DORINFO 1", "351Q", {{3, "BBSTYPE RBBS16+"}}},
      {"3 type 1, DORINFO 2", "312Q", {{3, "BBSTYPE QBBS"}, {12, ";UNUSED"}}},
      {"3 type 5, DORINFO Escape", "35\x1bQ", {{3, "BBSTYPE RBBS16+"}, {12, ";UNUSED"}}},
      {"3 type C", "3CQ", {{3, "BBSTYPE TriBBS"}}},
      {"3 type D", "3dQ", {{3, "BBSTYPE Local"}}},
      {"3 Escape", "3\x1bQ", {}},
      {"6 not locked", "61Q", {{6, "LOCKBAUD 0"}}},
      {"6 115200", "69Q", {{6, "LOCKBAUD 115200"}}},
      {"6 Escape", "6\x1bQ", {}},
      {"7 read from the drop file", "73Q", {{4, ";COMPORT 0"}}},
      {"7 port 4", "714\rQ", {{4, "COMPORT 4"}}},
      {"7 no port below 0", "71-3\rQ", {}},
      {"7 nonstandard offered", "72\rQ", {{4, "PORT1 03F8 4"}}},
      {"7 nonstandard typed", "72PORT2 02F8 3\rQ", {{4, "PORT2 02F8 3"}}},
      {"7 Escape", "7\x1bQ", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(Node(0), Crlf(FarBoard(0)));
    Run(c.keys);
    Lines expected = FarBoard(0);
    for (const auto& [k, line] : c.changed) expected[k - 1] = line;
    EXPECT_EQ(ReadText(Node(0)), Crlf(expected));
  }
}

TEST_F(NodeSetupTest, ThePicksAndTheBarAfterThem) {
  WriteText(Node(0), Crlf(FarBoard(0)));
  const EditorRun run = Run("3" "5" "1" "6" "\x1b" "7" + key::Down + key::Down + "\x1b" "Q");
  ASSERT_EQ(run.waits.size(), 10u);
  // The type pick: 13 lines from row 5, the bar on 1.
  const ScreenShot& pick = run.WaitShowing("PICK A BBS TYPE");
  EXPECT_EQ(pick.RowText(3), "                             PICK A BBS TYPE");
  EXPECT_EQ(pick.RowText(5), "\u221a (1) QBBS (Using DORINFOx.DEF)");
  EXPECT_EQ(pick.RowText(9), "  (5) RBBS16+ (Using DORINFOx.DEF)");
  EXPECT_EQ(pick.RowText(14), "  (A) Spitfire (Using SFDOORS.DAT)");
  EXPECT_EQ(pick.RowText(17), "  (D) Local (Does not use drop file)");
  EXPECT_EQ(pick.RowText(18), "");
  // The DORINFO choice for RBBS16+, the bar on row 10.
  EXPECT_EQ(run.WaitShowing("DORINFO CHOICE").ScreenLines(3, 11), (Lines{
                                           "                             DORINFO CHOICE",
                                           "",
                                           "  When using DORINFO1.DEF, some systems write DORINFO2.DEF for node 2,",
                                           "  (and so on) and some systems don't.  Choose which suits your BBS.",
                                           "",
                                           "               (Choice will not affect single node systems)",
                                           "",
                                           "\u221a (1) Read Dorinfo1.def for all nodes.",
                                           "  (2) Read DorinfoX.def, X being the node number.",
                                       }));
  // Back on the main screen the bar stands on 3.
  EXPECT_EQ(run.WaitShowing("BBS Software     : RBBS16+").RowText(7), "\u221a (3) BBS Software     : RBBS16+");
  // The speed menu; Escape; the bar on 6.
  EXPECT_EQ(run.WaitShowing("SELECTED LOCKED PORT SPEED").ScreenLines(3, 13),
            (Lines{"                          SELECTED LOCKED PORT SPEED", "", "\u221a (1) Port Not Locked",
                   "  (2) 2400", "  (3) 9600", "  (4) 14400", "  (5) 19200", "  (6) 38400", "  (7) 57600",
                   "  (8) 64000", "  (9) 115200"}));
  EXPECT_EQ(run.waits[5].RowText(10), "\u221a (6) Locked Port Speed: 38400");
  // The comport options start on 3; the main bar comes back where they left
  // theirs (Down twice from 3 wraps round to 2).
  const ScreenShot& comport = run.WaitShowing("Comport Options");
  EXPECT_EQ(comport.ScreenLines(3, 7),
            (Lines{"                          Comport Options", "", "  (1) Set Com Port Number",
                   "  (2) Nonstandard Comport (lets you set port, irq and hex address)",
                   "\u221a (3) Read Standard Com Port From The Drop File (Default)"}));
  EXPECT_EQ(comport.AttrAt(50, 7) & 0x80, 0x80);  // "Default" blinks
  EXPECT_EQ(run.waits[9].RowText(6), "\u221a (2) BBS Name         : The Far Board");

  // Escape in the type pick: no DORINFO choice, the bar on 3 all the same.
  WriteText(Node(0), Crlf(FarBoard(0)));
  const EditorRun escaped = Run(key::Down + "3\x1bQ");
  ASSERT_EQ(escaped.waits.size(), 4u);
  EXPECT_EQ(escaped.waits[3].RowText(7), "\u221a (3) BBS Software     : Wildcat");
}

TEST_F(NodeSetupTest, PortPromptsAtRowTen) {
  WriteText(Node(0), Crlf(FarBoard(0)));
  const EditorRun run = Run("71\r" "72\r" "Q");
  ASSERT_EQ(run.waits.size(), 7u);
  const ScreenShot& port = run.WaitShowing("What com port would you like");
  EXPECT_EQ(port.RowText(10), "What com port would you like to force this node to use? 1");
  EXPECT_EQ(port.AttrAt(57, 10), 0x1F);
  EXPECT_EQ(run.WaitShowing("Enter info in format shown").RowText(10), "Enter info in format shown : PORT1 03F8 4");
  EXPECT_EQ(run.WaitShowing("Comport          : PORT1").RowText(11), "  (7) Comport          : PORT1 03F8 4");
  // A nonstandard port already set is offered as it stands.
  Lines lines = FarBoard(0);
  lines[3] = "PORT3 02E8 5";
  WriteText(Node(0), Crlf(lines));
  const EditorRun again = Run("72\rQ");
  EXPECT_EQ(again.WaitShowing("Enter info in format shown").RowText(10), "Enter info in format shown : PORT3 02E8 5");
  EXPECT_EQ(ReadText(Node(0)), Crlf(lines));
}

// Entering a node gives lines 2, 3, 6 and 13 their keys' own text, and the
// screen shows what follows the key; other lines are shown as they stand.
TEST_F(NodeSetupTest, EnteringANodeGivesTheKeyedLinesTheirKeys) {
  Lines odd = FarBoard(0);
  odd[1] = "bbsname:My Board";
  odd[2] = "x";
  odd[3] = "COM1";
  odd[4] = "SERIAL";
  odd[5] = "lockbaud=9600";
  odd[12] = "BBSDROP C:\\DOORS\\DROP";
  WriteText(Node(0), Crlf(odd));
  const EditorRun run = Run("Q");
  EXPECT_EQ(run.waits[0].ScreenLines(6, 11), (Lines{
                                          "  (2) BBS Name         : My Board",
                                          "  (3) BBS Software     :",
                                          "  (4) Path To Drop File: C:\\DOORS\\DROP",
                                          "  (5) Fossil/Internal  : SERIAL",
                                          "  (6) Locked Port Speed: 9600",
                                          "  (7) Comport          :",
                                      }));
  Lines expected = odd;
  expected[1] = "BBSNAME My Board";
  expected[2] = "BBSTYPE ";
  expected[5] = "LOCKBAUD 9600";
  EXPECT_EQ(ReadText(Node(0)), Crlf(expected));

  // A speed line that says "not locked" in another form is shown so from
  // the first drawing on.
  odd[5] = "lockbaud 0";
  WriteText(Node(0), Crlf(odd));
  const EditorRun notLocked = Run("5Q");
  EXPECT_EQ(notLocked.waits[0].RowText(10), "  (6) Locked Port Speed: Port Not Locked");
  EXPECT_EQ(notLocked.waits[1].RowText(10), "  (6) Locked Port Speed: Port Not Locked");
}

// Drawing the screen reads the record and changes nothing in it.
TEST_F(NodeSetupTest, DrawingLeavesTheRecordAsItIs) {
  NodeLines lines;
  lines[1] = "bbsname:My Board";
  lines[2] = "x";
  lines[5] = "lockbaud 0";
  lines[12] = "";
  const NodeConfig read = ParseNodeLines(lines);
  NodeConfig drawn = read;
  DrawMenuForm(NodeSetupForm, drawn);
  DrawMenuForm(NodeSetupForm, drawn);
  EXPECT_EQ(drawn, read);
}

TEST_F(NodeSetupTest, SteppingFromNodeToNode) {
  WriteText(Node(1), Crlf(FarBoard(1)));
  // [ at node 0 does nothing: no redraw, no write, no node -1.
  EditorRun run = Run(" [Q");
  EXPECT_EQ(run.waits.size(), 3u);
  EXPECT_EQ(run.WaitShowing("Creating Node 0's").RowText(3), "  ** Creating Node 0's data with Node 1's attributes **");
  EXPECT_EQ(ReadText(Node(0)), Crlf(FarBoard(0)));
  EXPECT_EQ(CurrentNodeNumber(), 0);
  EXPECT_FALSE(Exists(GameDir + "NODE-1.DAT"));

  // ] saves the node left, with its edit, and reads the next.
  run = Run("A]Q");
  Lines node0 = FarBoard(0);
  node0[9] = ";NODE1";
  EXPECT_EQ(ReadText(Node(0)), Crlf(node0));
  EXPECT_EQ(run.waits[2].RowText(5), "\u221a (1) Node Number      : 1");
  EXPECT_EQ(CurrentNodeNumber(), 1);
  EXPECT_EQ(ReadText(Node(1)), Crlf(FarBoard(1)));

  // The number is kept between visits; 1 types another, created from node
  // 1 with the notice; [ goes back one.
  run = Run("17\r" " " "[" " " "Q");
  ASSERT_EQ(run.waits.size(), 7u);
  EXPECT_EQ(run.waits[0].RowText(5), "\u221a (1) Node Number      : 1");
  EXPECT_EQ(run.WaitShowing("Creating Node 7's").RowText(3), "  ** Creating Node 7's data with Node 1's attributes **");
  EXPECT_EQ(run.WaitShowing("Creating Node 6's").RowText(3), "  ** Creating Node 6's data with Node 1's attributes **");
  EXPECT_EQ(ReadText(Node(7)), Crlf(FarBoard(7)));
  EXPECT_EQ(ReadText(Node(6)), Crlf(FarBoard(6)));
  EXPECT_EQ(CurrentNodeNumber(), 6);

  // A number below 0 is refused: the node stays.
  run = Run("1-4\rQ");
  EXPECT_EQ(CurrentNodeNumber(), 6);
  EXPECT_EQ(run.waits[4].RowText(5), "\u221a (1) Node Number      : 6");

  // ] from 999 goes to 1000.
  SetCurrentNodeNumber(999);
  run = Run(" ] Q");
  ASSERT_EQ(run.waits.size(), 4u);
  EXPECT_EQ(CurrentNodeNumber(), 1000);
  EXPECT_EQ(ReadText(GameDir + "NODE1000.DAT"), Crlf(FarBoard(1000)));
  EXPECT_EQ(run.waits[3].RowText(5), "\u221a (1) Node Number      : 1000");

  // 1 and Enter alone at node 1000 stay on node 1000 (no cut to 100); the
  // field there takes four digits.
  run = Run("1\r" "1" "2345\r" " Q");
  ASSERT_EQ(run.waits.size(), 10u);
  EXPECT_EQ(run.waits[1].RowText(5), "  (1) Node Number      : 1000");
  EXPECT_FALSE(Exists(GameDir + "NODE100.DAT"));
  EXPECT_EQ(run.WaitShowing("Creating Node 2345's").RowText(3),
            "  ** Creating Node 2345's data with Node 1's attributes **");
  EXPECT_EQ(CurrentNodeNumber(), 2345);
}

// A hang-up is the editor's way out that saves: Q.
TEST_F(NodeSetupTest, HangUpSavesTheNode) {
  WriteText(Node(0), Crlf(FarBoard(0)));
  Run("A5" + key::HangUp);
  Lines expected = FarBoard(0);
  expected[9] = ";NODE1";
  expected[4] = ";FOSSIL";
  EXPECT_EQ(ReadText(Node(0)), Crlf(expected));

  // In the copy's field: nothing is copied, and the edit made before is saved.
  const std::string other = dir + "other/";
  ASSERT_EQ(mkdir(other.c_str(), 0755), 0);
  WriteText(other + "NODE0.DAT", Crlf(Defaults(0)));
  WriteText(Node(0), Crlf(FarBoard(0)));
  Run("8C" + other + key::HangUp);
  expected = FarBoard(0);
  expected[13] = ";UNUSED";
  EXPECT_EQ(ReadText(Node(0)), Crlf(expected));
}

class NodeCopySetupTest : public NodeSetupTest {
 protected:
  void SetUp() override {
    NodeSetupTest::SetUp();
    other_ = dir + "other/";
    ASSERT_EQ(mkdir(other_.c_str(), 0755), 0);
  }
  // Names in the game directory, hidden ones included.
  std::vector<std::string> GameDirNames() const {
    std::vector<std::string> names;
    std::string cmd = "ls -A '" + GameDir + "'";
    FILE* p = popen(cmd.c_str(), "r");
    char line[512];
    while (p && fgets(line, sizeof line, p)) {
      std::string s = line;
      if (!s.empty() && s.back() == '\n') s.pop_back();
      if (s != "other" && s != "plain" && s != "fifo") names.push_back(s);  // the test's own, not the game's
    }
    if (p) pclose(p);
    return names;
  }
  std::string other_;
};

// The copy replaces every node file found, in any letter case, and the
// current node is read again: its edits not yet written are dropped.
TEST_F(NodeCopySetupTest, CopiesTheNodeFilesAndReadsTheCurrentNodeAgain) {
  WriteText(Node(0), Crlf(Defaults(0)));
  WriteText(Node(1), Crlf(Defaults(1)));
  WriteText(other_ + "node1.dat", Crlf(FarBoard(1)));
  WriteText(other_ + "NODE0.DAT", Crlf(FarBoard(0)));
  WriteText(other_ + "Node12.Dat", "twelve\r\n");
  WriteText(other_ + "GAME.DAT", "not a node file");
  // Typed with DOS backslashes, through "..", and no separator at the end.
  std::string typed = dir + "other/../other";
  for (char& ch : typed) {
    if (ch == '/') ch = '\\';
  }
  ASSERT_LE(typed.size(), 40u);
  const EditorRun run = Run("AC" + typed + "\r" " " "Q");
  const ScreenShot& asked = run.WaitShowing("PATH TO DIR:");
  EXPECT_EQ(asked.RowText(5), "  PATH TO DIR:  C:\\VALE\\");
  EXPECT_EQ(asked.AttrAt(17, 5), 0x1F);
  const ScreenShot& copied = run.WaitShowing("COPYING NODE0.DAT");
  EXPECT_EQ(copied.ScreenLines(3, 11), (Lines{
                                     "  -= Copy setup info from another QZ Game, including VALE 3+ =-",
                                     "",
                                     "  PATH TO DIR:  " + typed,
                                     "",
                                     "  COPYING NODE0.DAT",
                                     "  COPYING node1.dat",
                                     "  COPYING Node12.Dat",
                                     "  [MORE]",
                                     "",
                                 }));
  EXPECT_EQ(ReadText(Node(0)), Crlf(FarBoard(0)));  // the A toggle was dropped
  EXPECT_EQ(ReadText(Node(1)), Crlf(FarBoard(1)));
  EXPECT_EQ(ReadText(GameDir + "Node12.Dat"), "twelve\r\n");
  EXPECT_EQ(GameDirNames(), (std::vector<std::string>{"NODE0.DAT", "NODE1.DAT", "Node12.Dat"}));
  EXPECT_EQ(run.WaitShowing("BBS Name         : The Far Board").RowText(6), "  (2) BBS Name         : The Far Board");
}

TEST_F(NodeCopySetupTest, NothingToCopyAndDirectoriesThatCannotBeUsed) {
  WriteText(Node(0), Crlf(FarBoard(0)));
  WriteText(other_ + "README.TXT", "no node files here");
  WriteText(dir + "plain", "a file");
  ASSERT_EQ(mkfifo((dir + "fifo").c_str(), 0644), 0);

  // No node files: the warning, nothing copied.
  EditorRun run = Run("C" + other_ + "\r" " Q");
  const ScreenShot& warned = run.WaitShowing("WARNING: No node?.dat");
  EXPECT_EQ(warned.RowText(7), "  WARNING: No node?.dat files exist in that dir.");
  EXPECT_EQ(warned.AttrAt(3, 7), 0x04);
  EXPECT_EQ(GameDirNames(), std::vector<std::string>{"NODE0.DAT"});

  // A missing directory, a file and a FIFO: asked again in place, with the
  // path as it was read; an empty answer leaves without copying.
  for (const std::string& bad : {dir + "missing", dir + "plain", dir + "fifo", dir + "plain/../other"}) {
    SCOPED_TRACE(bad);
    run = Run("C" + bad + "\r" " \r" "Q");
    const ScreenShot& again = run.WaitShowing("PATH TO DIR:  " + bad + "/");
    EXPECT_EQ(again.RowText(5), "  PATH TO DIR:  " + bad + "/");
    EXPECT_EQ(again.cursorY, 5);
    EXPECT_EQ(again.cursorX, 17);
    EXPECT_EQ(ReadText(Node(0)), Crlf(FarBoard(0)));
  }
  EXPECT_EQ(GameDirNames(), std::vector<std::string>{"NODE0.DAT"});
}

// The program directory itself, in any letter case or form: nothing is
// copied and nothing is lost.
TEST_F(NodeCopySetupTest, CopyingFromTheGameDirectoryItself) {
  WriteText(Node(0), Crlf(FarBoard(0)));
  WriteText(Node(1), Crlf(FarBoard(1)));
  ASSERT_EQ(symlink(dir.c_str(), BesideDir("_link").c_str()), 0);
  std::string upper = dir;
  for (char& ch : upper) ch = char(toupper(ch));
  for (const std::string& same : {dir, upper, dir + "./", "/tmp/../" + dir.substr(1), BesideDir("_link")}) {
    SCOPED_TRACE(same);
    const EditorRun run = Run("C" + same + "\r" " Q");
    const ScreenShot& shown = run.WaitShowing("COPYING NODE0.DAT");
    EXPECT_EQ(shown.ScreenLines(7, 10), (Lines{"  COPYING NODE0.DAT", "    Not copied: that is this game's own file.",
                                         "  COPYING NODE1.DAT", "    Not copied: that is this game's own file."}));
    EXPECT_EQ(ReadText(Node(0)), Crlf(FarBoard(0)));
    EXPECT_EQ(ReadText(Node(1)), Crlf(FarBoard(1)));
    EXPECT_EQ(GameDirNames(), (std::vector<std::string>{"NODE0.DAT", "NODE1.DAT"}));
  }
  unlink(BesideDir("_link").c_str());
}

// A copy that fails (the source held against reading by a node of the
// other game, the destination held by a node of this one) leaves this
// game's file whole, and says so.
TEST_F(NodeCopySetupTest, FailedCopiesLeaveTheOldFiles) {
  WriteText(Node(0), Crlf(Defaults(0)));
  WriteText(Node(1), Crlf(Defaults(1)));
  WriteText(other_ + "NODE0.DAT", Crlf(FarBoard(0)));
  WriteText(other_ + "NODE1.DAT", Crlf(FarBoard(1)));
  Holder source(other_ + "NODE0.DAT", DosWriteDenyAll);
  Holder destination(Node(1), DosReadDenyNone);
  ASSERT_TRUE(source.Held());
  ASSERT_TRUE(destination.Held());
  const EditorRun run = Run("C" + other_ + "\r" " Q");
  EXPECT_EQ(run.WaitShowing("COPYING NODE0.DAT").ScreenLines(7, 10),
            (Lines{"  COPYING NODE0.DAT", "    Not copied: it cannot be read.", "  COPYING NODE1.DAT",
                   "    Not copied: it cannot be written here; the old file is kept."}));
  source.Release();
  destination.Release();
  EXPECT_EQ(ReadText(Node(0)), Crlf(Defaults(0)));
  EXPECT_EQ(ReadText(Node(1)), Crlf(Defaults(1)));
  EXPECT_EQ(GameDirNames(), (std::vector<std::string>{"NODE0.DAT", "NODE1.DAT"}));
}

// The other game's node files are only read: a node of that game reading its
// file at the same time does not stop the copy, whichever file comes first.
TEST_F(NodeCopySetupTest, NodesOfTheOtherGameReadingTheirFilesDoNotStopTheCopy) {
  WriteText(Node(0), Crlf(Defaults(0)));
  WriteText(other_ + "NODE0.DAT", Crlf(FarBoard(0)));
  WriteText(other_ + "NODE1.DAT", Crlf(FarBoard(1)));
  Holder first(other_ + "NODE0.DAT", DosReadDenyNone);
  Holder second(other_ + "NODE1.DAT", DosReadDenyNone);
  ASSERT_TRUE(first.Held());
  ASSERT_TRUE(second.Held());
  const EditorRun run = Run("C" + other_ + "\r" " Q");
  EXPECT_EQ(run.WaitShowing("COPYING NODE0.DAT").ScreenLines(7, 9),
            (Lines{"  COPYING NODE0.DAT", "  COPYING NODE1.DAT", "  [MORE]"}));
  EXPECT_EQ(ReadText(Node(0)), Crlf(FarBoard(0)));
  EXPECT_EQ(ReadText(Node(1)), Crlf(FarBoard(1)));
}

}  // namespace
