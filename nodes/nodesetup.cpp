#include "nodes/nodesetup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/gamedir.h"
#include "common/sharemode.h"
#include "display/chooser.h"
#include "display/console.h"
#include "display/input.h"
#include "display/sound.h"
#include "display/writer.h"
#include "forms/menuform.h"
#include "forms/pager.h"
#include "forms/prompts.h"
#include "nodes/nodecopy.h"
#include "nodes/nodefile.h"
#include "text/text.h"

namespace {

using NodeRun = MenuRun<NodeConfigRecord>;

constexpr int FieldBackground = 1;
constexpr int FieldForeground = 15;
constexpr int ValueColumn = 26;
constexpr int16_t HighestNode = INT16_MAX;  // node numbers are 16-bit

// Node line k (from 1).
std::string& Line(int k) { return NodeConfig.lines[k - 1]; }
bool Begins(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }
std::string From(const std::string& line, size_t n) { return line.size() > n ? line.substr(n) : std::string(); }
std::string Cut(const std::string& line) { return line.substr(0, NodeLineLength); }

// The node loop: entering a node makes its file current (creating it when
// missing), leaving it writes the lines back. Back at node 0 does nothing.
void EnterNode(RecordPager& pager) { PrepareNodeConfig(int16_t(pager.current)); }
void LeaveNode(RecordPager& pager) { WriteNodeFile(int16_t(pager.current)); }
RecordPager NodePager{0, 0, PagerBounds::StopAtZero, EnterNode, LeaveNode};

// The copy directory of this visit.
std::string CopyDirectory;

// ---- The values of the main screen. Drawing lines 2, 3, 6 and 13 also
// rewrites them as their key followed by what is shown, so a line the game
// wrote in another form comes back in the editor's own.

std::string ShowNodeNumber(const NodeConfigRecord&) { return FormatInt(NodePager.current); }

std::string ShowKeyed(int k, const char* key) {
  std::string shown = From(Line(k), 8);
  Line(k) = Cut(key + shown);
  return shown;
}
std::string ShowBbsName(const NodeConfigRecord&) { return ShowKeyed(2, "BBSNAME "); }
std::string ShowBbsType(const NodeConfigRecord&) { return ShowKeyed(3, "BBSTYPE "); }
std::string ShowDropPath(const NodeConfigRecord&) { return ShowKeyed(13, "BBSDROP "); }

std::string ShowDriver(const NodeConfigRecord&) {
  const std::string& line = Line(5);
  if (line == ";FOSSIL") return "Internal Com Routines";
  if (line == "XFOSSIL") return "Using Wacky Fossil Driver    ";
  if (line == "FOSSIL") return "Using Regular Fossil Driver  ";
  return line;  // not one of the three: shown as it stands
}

std::string ShowLockedSpeed(const NodeConfigRecord&) {
  if (Line(6) == "LOCKBAUD 0") return "Port Not Locked";
  std::string shown = From(Line(6), 9);
  Line(6) = Cut("LOCKBAUD " + shown);
  return shown;
}

std::string ShowComport(const NodeConfigRecord&) {
  const std::string& line = Line(4);
  if (line == ";COMPORT 0") return "Read From Drop File";
  if (Begins(line, "C")) return From(line, 8);
  return line;
}

std::string NoWhenN(int k) { return Begins(Line(k), "N") ? "No!" : "Yes!"; }
std::string NoWhenOff(int k) { return Begins(Line(k), ";") ? "No!" : "Yes!"; }
std::string ShowOpenCommand(const NodeConfigRecord&) { return NoWhenN(14); }
std::string ShowResetCommand(const NodeConfigRecord&) { return NoWhenN(15); }
std::string ShowSpecialAnsi(const NodeConfigRecord&) { return NoWhenOff(10); }
std::string ShowDirectWrites(const NodeConfigRecord&) { return Begins(Line(11), ";") ? "Yes!" : "No!"; }
std::string ShowSecondaryAsync(const NodeConfigRecord&) { return NoWhenOff(16); }

// ---- The BBS type pick, with the DORINFO choice.

struct BbsType {
  char key;
  const char* name;   // the value of line 3
  const char* using_; // the drop file shown with it
};
constexpr std::array<BbsType, 13> BbsTypeTable = {{
    {'1', "QBBS", "DORINFOx.DEF"},     {'2', "PCBoard12", "PCBOARD.SYS"}, {'3', "WWIV", "CHAIN.TXT"},
    {'4', "PCBoard15", "PCBOARD.SYS"}, {'5', "RBBS16+", "DORINFOx.DEF"},  {'6', "Phoenix", "INFO.BBS"},
    {'7', "Wildcat", "CALLINFO.BBS"},  {'8', "PCBoard14", "PCBOARD.SYS"}, {'9', "DOORSYS", "DOOR.SYS"},
    {'A', "Spitfire", "SFDOORS.DAT"},  {'B', "2am-bbs", "JUMPER.DAT"},    {'C', "TriBBS", "TRIBBS.SYS"},
    {'D', "Local", ""},
}};

void DorinfoChoice() {
  ResetAnsiState();
  WriteLineCodes("`c               `r1`%              DORINFO CHOICE                     ");
  WriteLineCodes("`r0");
  WriteLineCodes("  `2When using DORINFO1.DEF, some systems write DORINFO2.DEF for node 2,");
  WriteLineCodes("  (and so on) and some systems don't.  Choose which suits your BBS.");
  WriteLineCodes("");
  WriteLineCodes("               (Choice will not affect single node systems)");
  WriteLineCodes("");
  WriteLineCodes("  `2(`01`2) `0Read Dorinfo1.def for all nodes.");
  WriteLineCodes("  `2(`02`2) `0Read DorinfoX.def, X being the node number.");
  // Key 2, Escape and anything else read the node's own DORINFOx.DEF.
  int16_t bar = 1;
  Line(12) = ChooseKey("12", 1, 10, bar) == '1' ? "ALLNODES" : ";UNUSED";
}

MenuFollow PickBbsType(NodeRun& run) {
  ResetAnsiState();
  WriteLineCodes("`c               `r1`%              PICK A BBS TYPE                    ");
  WriteLineCodes("`r0");
  std::string keys;
  for (const BbsType& t : BbsTypeTable) {
    keys += t.key;
    const std::string head = std::string("  `2(`0") + t.key + "`2) `0" + t.name;
    if (t.key == 'D') {
      WriteLineCodes(head + " `2(`0Does not use drop file`2)");
    } else {
      WriteLineCodes(head + " `2(`0Using " + t.using_ + "`2)");
    }
  }
  int16_t bar = 1;
  const uint8_t key = ChooseKey(keys, 1, 5, bar);
  for (const BbsType& t : BbsTypeTable) {
    if (key == uint8_t(t.key)) Line(3) = t.name;
  }
  if (Line(3) == "QBBS" || Line(3) == "RBBS16+") DorinfoChoice();
  run.bar = 3;
  // No type chosen (Escape): line 3 still carries its key.
  if (!Begins(Line(3), "BBS")) Line(3) = Cut("BBSTYPE " + Line(3));
  return MenuFollow::Redraw;
}

// ---- The locked speed menu and the comport options.

MenuFollow PickLockedSpeed(NodeRun& run) {
  static const char* const Speeds[] = {"0", "2400", "9600", "14400", "19200", "38400", "57600", "64000", "115200"};
  ResetAnsiState();
  WriteLineCodes("`c             `r1`%             SELECTED LOCKED PORT SPEED           ");
  WriteLineCodes("`r0");
  WriteLineCodes("  `0(`21`0) Port Not Locked");
  for (int i = 1; i < 9; ++i) WriteLineCodes("  `0(`2" + FormatInt(i + 1) + "`0) " + Speeds[i]);
  int16_t bar = 1;
  const uint8_t key = ChooseKey("123456789", 1, 5, bar);
  if (key >= '1' && key <= '9') Line(6) = std::string("LOCKBAUD ") + Speeds[key - '1'];
  run.bar = 6;
  return MenuFollow::Redraw;
}

MenuFollow PickComport(NodeRun& run) {
  ResetAnsiState();
  WriteLineCodes("`c             `r1`%             Comport Options                      ");
  WriteLineCodes("`r0");
  WriteLineCodes("  `0(`21`0) Set Com Port Number");
  WriteLineCodes("  `0(`22`0) Nonstandard Comport (lets you set port, irq and hex address)");
  WriteLineCodes("  `0(`23`0) Read Standard Com Port From The Drop File (`bDefault`0)");
  // This menu moves the main screen's own bar: it comes back where this
  // menu left it.
  run.bar = 3;
  switch (ChooseKey("123", 1, 5, run.bar)) {
    case '3':
      Line(4) = ";COMPORT 0";
      break;
    case '1': {
      MoveCursor(1, 10);
      WriteCodes("What com port would you like to force this node to use? ");
      const int32_t port = AskNumber(2, 1, FieldBackground, FieldForeground);
      if (port >= 0) Line(4) = "COMPORT " + FormatInt(port);  // no port below 0: the old line stays
      break;
    }
    case '2':
      MoveCursor(1, 10);
      WriteCodes("Enter info in format shown : ");
      if (!Begins(Line(4), "P")) Line(4) = "PORT1 03F8 4";
      Line(4) = Cut(AskText(13, Line(4), FieldBackground, FieldForeground));
      break;
    default:
      break;
  }
  return MenuFollow::Redraw;
}

// ---- The copy setup.

// Why a node file was not copied, after its COPYING line.
const char* CopyFailure(CopyResult result) {
  switch (result) {
    case CopyResult::SameFile: return "  `4  Not copied: `2that is this game's own file.";
    case CopyResult::SourceUnreadable: return "  `4  Not copied: `2it cannot be read.";
    case CopyResult::NotWritable: return "  `4  Not copied: `2it cannot be written here; the old file is kept.";
    case CopyResult::DiskFull: return "  `4  Not copied: `2the disk is full; the old file is kept.";
    case CopyResult::Copied: break;
  }
  return nullptr;
}

MenuFollow CopySetup(NodeRun&) {
  ResetAnsiState();
  WriteLineCodes("`c  `%-= `0Copy setup info from another QZ Game, including VALE 3+ `%=-");
  WriteLineCodes("");
  WriteCodes("  PATH TO DIR: ");
  for (;;) {
    const std::string typed = InputField(17, 5, 40, FieldBackground, FieldForeground, CopyDirectory, MaxPathLength);
    // A dropped connection copies nothing (overwriting node files is no way
    // out) and keeps the node's edits for the save of the way out.
    if (HangUpPending()) return MenuFollow::Redraw;
    if (typed.empty()) return MenuFollow::ReadAgain;
    CopyDirectory = CopyDirectoryPath(typed);
    if (CopyDirectoryWritable(CopyDirectory)) break;
    SweepSound();
  }
  WriteLineCodes("");
  WriteLineCodes("");
  // The other game's files are opened with the share mode in force: read
  // only, and nothing denied to its nodes, which may be reading them.
  SetShareMode(ReadDenyNone);
  const std::vector<std::string> names = FindNodeFiles(CopyDirectory);
  for (const std::string& name : names) {
    WriteLineCodes("  `0COPYING `%" + name);
    // Each copy replaces the node's file only when complete; a copy of this
    // game's own file onto itself is refused.
    if (const char* why = CopyFailure(CopyFileBytes(CopyDirectory + name, GameFile(name)))) WriteLineCodes(why);
  }
  if (names.empty()) WriteLineCodes("  `4WARNING: `2No `%node?.dat `2files exist in that dir.");
  MorePause();
  // The node loop reads the current node's file again, possibly just
  // copied over; edits not yet written are dropped.
  return MenuFollow::ReadAgain;
}

// ---- The keys of the main screen.

MenuFollow EditNodeNumber(NodeRun&) {
  PageLeave(NodePager);
  // Three digits, or as many as the number has (] goes past 999): a field
  // that cut 1000 to 100 would move to another node on Enter alone.
  const int width = std::max<int>(3, int(FormatInt(NodePager.current).size()));
  const int32_t typed =
      InputNumber(ValueColumn, 5, width, FieldBackground, FieldForeground, NodePager.current);
  // Node numbers run from 0; a number below it is refused and the node
  // stays the one it was.
  if (typed >= 0 && typed <= HighestNode) NodePager.current = typed;
  return MenuFollow::ReadAgain;
}

MenuFollow EditBbsName(NodeRun&) {
  Line(2) = Cut("BBSNAME " + InputField(ValueColumn, 6, 40, FieldBackground, FieldForeground, From(Line(2), 8), NodeLineLength - 8));
  return MenuFollow::ChooseAgain;
}

MenuFollow EditDropPath(NodeRun&) {
  Line(13) = Cut("BBSDROP " + InputField(ValueColumn, 8, 40, FieldBackground, FieldForeground, From(Line(13), 8), NodeLineLength - 8));
  return MenuFollow::ChooseAgain;
}

MenuFollow CycleDriver(NodeRun&) {
  std::string& line = Line(5);
  line = line == "XFOSSIL" ? "FOSSIL" : line == "FOSSIL" ? ";FOSSIL" : "XFOSSIL";
  return MenuFollow::Redraw;
}

// A switch: a line that is off (begins with ";") becomes `on`, any other
// becomes `off`.
MenuFollow Switch(int k, const char* on, const char* off) {
  Line(k) = Begins(Line(k), ";") ? on : off;
  return MenuFollow::Redraw;
}
MenuFollow SwitchOpenCommand(NodeRun&) { return Switch(14, "NOOPEN", ";UNUSED"); }
MenuFollow SwitchResetCommand(NodeRun&) { return Switch(15, "NORESET", ";UNUSED"); }
MenuFollow SwitchSpecialAnsi(NodeRun&) { return Switch(10, "COLOR1", ";NODE1"); }
MenuFollow SwitchDirectWrites(NodeRun&) { return Switch(11, "NODIRECT", ";NODIRECT"); }
MenuFollow SwitchSecondaryAsync(NodeRun&) { return Switch(16, "SUPEROPEN", ";UNUSED"); }

// Forward from the highest 16-bit node number would wrap to a negative one.
MenuFollow NextNode(NodeRun&) {
  if (NodePager.current >= HighestNode) return MenuFollow::ChooseAgain;
  PageForward(NodePager);
  return MenuFollow::Redraw;
}

MenuEntry<NodeConfigRecord> Value(char key, const char* label, std::string (*show)(const NodeConfigRecord&),
                                  MenuFollow (*action)(NodeRun&)) {
  MenuEntry<NodeConfigRecord> e;
  e.key = key;
  e.label = label;
  e.show = MenuShow::Custom;
  e.showValue = show;
  e.change = MenuChange::Action;
  e.action = action;
  return e;
}

MenuEntry<NodeConfigRecord> Plain(char key, const char* label, MenuChange change,
                                  MenuFollow (*action)(NodeRun&) = nullptr) {
  MenuEntry<NodeConfigRecord> e;
  e.key = key;
  e.label = label;
  e.change = change;
  e.action = action;
  return e;
}

const MenuLine<NodeConfigRecord> Heading[] = {
    {"`c               `r1`%              EDITING NODE SETUP                ", nullptr},
    {"`r0", nullptr},
};

// Item k of the menu stands on row 4 + k, its value at column 26.
const MenuEntry<NodeConfigRecord> Entries[] = {
    Value('1', "  `2(`01`2) `0Node Number      : `%", ShowNodeNumber, EditNodeNumber),
    Value('2', "  `2(`02`2) `0BBS Name         : `%", ShowBbsName, EditBbsName),
    Value('3', "  `2(`03`2) `0BBS Software     : `%", ShowBbsType, PickBbsType),
    Value('4', "  `2(`04`2) `0Path To Drop File: `%", ShowDropPath, EditDropPath),
    Value('5', "  `2(`05`2) `0Fossil/Internal  : `%", ShowDriver, CycleDriver),
    Value('6', "  `2(`06`2) `0Locked Port Speed: `%", ShowLockedSpeed, PickLockedSpeed),
    Value('7', "  `2(`07`2) `0Comport          : `%", ShowComport, PickComport),
    Value('8', "  `2(`08`2) `0Send Open Comports Command?  : `%", ShowOpenCommand, SwitchOpenCommand),
    Value('9', "  `2(`09`2) `0Send Reset Comports Command? : `%", ShowResetCommand, SwitchResetCommand),
    Value('A', "  `2(`0A`2) `0Use Special ANSI Settings?   : `%", ShowSpecialAnsi, SwitchSpecialAnsi),
    Value('B', "  `2(`0B`2) `0Use direct screen writes?    : `%", ShowDirectWrites, SwitchDirectWrites),
    Plain('C', "  `2(`0C`2) `0Copy setup from another QZ game.  (VALE & ZODEDODE)", MenuChange::Action, CopySetup),
    Value('D', "  `2(`0D`2) `0Use secondary ASYNC commands?: `%", ShowSecondaryAsync, SwitchSecondaryAsync),
    Plain('[', "  `2(`0[`2) `0Go back a node", MenuChange::PageBack),
    Plain(']', "  `2(`0]`2) `0Go forward a node", MenuChange::Action, NextNode),
    Plain('Q', "  `2(`0Q`2) `0Quit To Main", MenuChange::Leave),
};

}  // namespace

// Escape is ignored here; Q (also on a hang-up) writes the node and leaves.
const MenuForm<NodeConfigRecord> NodeSetupForm{.heading = Heading, .entries = Entries, .firstRow = 5,
                                               .escape = MenuFollow::ChooseAgain, .leaveKey = 'Q',
                                               .resetAnsiBeforeDraw = true, .fieldBackground = FieldBackground,
                                               .fieldForeground = FieldForeground};

int16_t CurrentNodeNumber() { return int16_t(NodePager.current); }
void SetCurrentNodeNumber(int16_t n) { NodePager.current = n; }

void NodeSetupEditor() {
  CopyDirectory = "C:\\VALE\\";
  PageEnter(NodePager);
  RunMenuForm(NodeSetupForm, NodeConfig, &NodePager);
}
