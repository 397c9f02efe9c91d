#include "nodes/nodesetup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/gamedir.h"
#include "display/chooser.h"
#include "display/console.h"
#include "display/input.h"
#include "display/sound.h"
#include "display/writer.h"
#include "forms/menuform.h"
#include "forms/pager.h"
#include "forms/picklist.h"
#include "forms/prompts.h"
#include "nodes/nodecopy.h"
#include "nodes/nodefile.h"
#include "text/text.h"

namespace {

constexpr int FieldBackground = 1;
constexpr int FieldForeground = 15;
constexpr int ValueColumn = 26;
constexpr int FirstRow = 5;                 // item k of the menu on row 4 + k
constexpr int ValueLength = NodeLineLength - 8;  // what a line holds after its key
constexpr int16_t HighestNode = INT16_MAX;  // node numbers are 16-bit

bool Begins(const std::string& line, const char* prefix) { return line.rfind(prefix, 0) == 0; }
std::string From(const std::string& line, size_t n) { return line.size() > n ? line.substr(n) : std::string(); }

// The node files, by number: entering a node reads its file into the
// NodeConfig that NodeSetupEditor owns (creating the file when missing) and
// gives its keyed lines the editor's form once; leaving it writes it back.
// Back at node 0 does nothing. The number is kept between visits.
void EnterNode(const RecordPager<NodeConfig>& pager, NodeConfig& node) {
  PrepareNodeConfig(int16_t(pager.current), node);
  NormaliseNodeConfig(node);
}
void LeaveNode(const RecordPager<NodeConfig>& pager, NodeConfig& node) { WriteNodeFile(int16_t(pager.current), node); }
RecordPager<NodeConfig> NodePager{0, 0, PagerBounds::StopAtZero, EnterNode, LeaveNode};

// The copy directory of this visit.
std::string CopyDirectory;

// A stored value and the name the editor shows for it.
struct NamedValue {
  const char* value;
  const char* shown;
};

// ---- The pick lists.

constexpr const char* KeyOpenGreen = "  `2(`0";
constexpr const char* KeyCloseGreen = "`2) `0";
constexpr const char* KeyOpenWhite = "  `0(`2";
constexpr const char* KeyCloseWhite = "`0) ";

struct BbsType {
  char key;
  const char* name;   // the value of line 3
  const char* using_; // the drop file shown with it; "" for none
};
constexpr std::array<BbsType, 13> BbsTypeTable = {{
    {'1', "QBBS", "DORINFOx.DEF"},     {'2', "PCBoard12", "PCBOARD.SYS"}, {'3', "WWIV", "CHAIN.TXT"},
    {'4', "PCBoard15", "PCBOARD.SYS"}, {'5', "RBBS16+", "DORINFOx.DEF"},  {'6', "Phoenix", "INFO.BBS"},
    {'7', "Wildcat", "CALLINFO.BBS"},  {'8', "PCBoard14", "PCBOARD.SYS"}, {'9', "DOORSYS", "DOOR.SYS"},
    {'A', "Spitfire", "SFDOORS.DAT"},  {'B', "2am-bbs", "JUMPER.DAT"},    {'C', "TriBBS", "TRIBBS.SYS"},
    {'D', "Local", ""},
}};

const char* const TypeHeading[] = {"`c               `r1`%              PICK A BBS TYPE                    ", "`r0"};
const char* const DorinfoHeading[] = {
    "`c               `r1`%              DORINFO CHOICE                     ",
    "`r0",
    "  `2When using DORINFO1.DEF, some systems write DORINFO2.DEF for node 2,",
    "  (and so on) and some systems don't.  Choose which suits your BBS.",
    "",
    "               (Choice will not affect single node systems)",
    "",
};
const char* const SpeedHeading[] = {"`c             `r1`%             SELECTED LOCKED PORT SPEED           ", "`r0"};
const char* const PortHeading[] = {"`c             `r1`%             Comport Options                      ", "`r0"};

// The type pick and the DORINFO choice it leads to are opened from item 3,
// and each puts the bar back there; the speed menu puts it back on 6. The
// comport options do not: the main screen's bar comes back where they left
// it.
const PickList TypePick{TypeHeading, KeyOpenGreen, KeyCloseGreen, 1, 3};
const PickList DorinfoPick{DorinfoHeading, KeyOpenGreen, KeyCloseGreen, 1, 3};
const PickList SpeedPick{SpeedHeading, KeyOpenWhite, KeyCloseWhite, 1, 6};
const PickList PortPick{PortHeading, KeyOpenWhite, KeyCloseWhite, 3, 0};

const PickLine DorinfoLines[] = {
    {'1', "Read Dorinfo1.def for all nodes."},
    {'2', "Read DorinfoX.def, X being the node number."},
};

constexpr NamedValue Speeds[] = {
    {"0", "Port Not Locked"}, {"2400", "2400"},   {"9600", "9600"},   {"14400", "14400"},   {"19200", "19200"},
    {"38400", "38400"},       {"57600", "57600"}, {"64000", "64000"}, {"115200", "115200"},
};

const PickLine PortLines[] = {
    {'1', "Set Com Port Number"},
    {'2', "Nonstandard Comport (lets you set port, irq and hex address)"},
    {'3', "Read Standard Com Port From The Drop File (`bDefault`0)"},
};

MenuFollow PickBbsType(MenuRun<NodeConfig>& run) {
  NodeConfig& node = *run.record;
  std::vector<PickLine> lines;
  for (const BbsType& t : BbsTypeTable) {
    const std::string usage = *t.using_ ? std::string("Using ") + t.using_ : std::string("Does not use drop file");
    lines.push_back({t.key, std::string(t.name) + " `2(`0" + usage + "`2)"});
  }
  // No type picked (Escape) keeps line 3 and asks nothing more.
  const int picked = RunPickList(TypePick, lines, run.bar);
  if (picked < 0) return MenuFollow::Redraw;
  const BbsType& type = BbsTypeTable[size_t(picked)];
  node.bbsType.value = type.name;
  // The types that read DORINFOx.DEF ask which; key 2, Escape and anything
  // else read the node's own.
  if (std::string_view(type.using_) == "DORINFOx.DEF")
    node.dorinfo = RunPickList(DorinfoPick, DorinfoLines, run.bar) == 0 ? "ALLNODES" : ";UNUSED";
  return MenuFollow::Redraw;
}

MenuFollow PickLockedSpeed(MenuRun<NodeConfig>& run) {
  NodeConfig& node = *run.record;
  std::vector<PickLine> lines;
  for (const NamedValue& speed : Speeds) lines.push_back({char('1' + lines.size()), speed.shown});
  if (const int picked = RunPickList(SpeedPick, lines, run.bar); picked >= 0) node.lockedSpeed.value = Speeds[picked].value;
  return MenuFollow::Redraw;
}

MenuFollow PickComport(MenuRun<NodeConfig>& run) {
  NodeConfig& node = *run.record;
  switch (RunPickList(PortPick, PortLines, run.bar)) {
    case 0: {  // a port number
      MoveCursor(1, 10);
      WriteCodes("What com port would you like to force this node to use? ");
      const int32_t port = AskNumber(2, 1, FieldBackground, FieldForeground);
      if (port >= 0) node.comPort = "COMPORT " + FormatInt(port);  // no port below 0: the old line stays
      break;
    }
    case 1:  // a nonstandard port
      MoveCursor(1, 10);
      WriteCodes("Enter info in format shown : ");
      if (!Begins(node.comPort, "P")) node.comPort = "PORT1 03F8 4";
      node.comPort = CutNodeLine(AskText(13, node.comPort, FieldBackground, FieldForeground));
      break;
    case 2:  // from the drop file
      node.comPort = ";COMPORT 0";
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

MenuFollow CopySetup() {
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
  const std::vector<std::string> names = FindNodeFiles(CopyDirectory);
  for (const std::string& name : names) {
    WriteLineCodes("  `0COPYING `%" + name);
    // Each copy replaces the node's file only when complete; a copy of this
    // game's own file onto itself is refused. The other game's files are
    // read denying nothing to its nodes, which may be reading them.
    if (const char* why = CopyFailure(CopyFileBytes(CopyDirectory + name, GameFile(name), DosReadDenyNone)))
      WriteLineCodes(why);
  }
  if (names.empty()) WriteLineCodes("  `4WARNING: `2No `%node?.dat `2files exist in that dir.");
  MorePause();
  // The node loop reads the current node's file again, possibly just
  // copied over; edits not yet written are dropped.
  return MenuFollow::ReadAgain;
}

// ---- The main screen: a table of its items, each naming the line it
// shows and how it changes.

enum class NodeItemKind : uint8_t {
  NodeNumber,  // the number of the node edited, typed in a field
  Text,        // a keyed line's value, typed in a 40-wide field
  Pick,        // a line set from a pick list
  Cycle,       // a line that steps to the next of its named values
  Switch,      // a line switched on or off
  Copy,        // the copy setup
  Back,        // the node before
  Forward,     // the node after
  Quit         // writes the node and leaves
};

// A line that is on or off: a key turns a line that is off (begins with
// ";") into `on` and any other into `off`. It is shown as on when it begins
// with `onWhen` (0: when it does not begin with ";"); "Yes!" when on, or
// "No!" when the line on says no (NOOPEN: the command is not sent).
struct SwitchLine {
  const char* on;
  const char* off;
  bool onSaysNo;
  char onWhen;
};

struct NodeItem {
  char key;
  const char* label;
  NodeItemKind kind;
  KeyedValue NodeConfig::*keyed = nullptr;  // the value shown (Text, and Pick of a keyed line)
  std::string NodeConfig::*line = nullptr;  // the line shown whole (Pick, Cycle, Switch)
  std::span<const NamedValue> names = {};   // values shown by name; Cycle: the values in their order
  std::string (*shownOther)(const std::string& value) = nullptr;  // a value without a name (none: as it stands)
  MenuFollow (*pick)(MenuRun<NodeConfig>& run) = nullptr;         // Pick
  SwitchLine switches = {};                                       // Switch
};

constexpr NamedValue Drivers[] = {
    {"XFOSSIL", "Using Wacky Fossil Driver    "},
    {"FOSSIL", "Using Regular Fossil Driver  "},
    {";FOSSIL", "Internal Com Routines"},
};
constexpr NamedValue DropFilePort[] = {{";COMPORT 0", "Read From Drop File"}};
// A port set here shows its number, after the key "COMPORT ".
std::string ShownPort(const std::string& line) { return Begins(line, "C") ? From(line, 8) : line; }

using K = NodeItemKind;
constexpr NodeItem Items[] = {
    {.key = '1', .label = "  `2(`01`2) `0Node Number      : `%", .kind = K::NodeNumber},
    {.key = '2', .label = "  `2(`02`2) `0BBS Name         : `%", .kind = K::Text, .keyed = &NodeConfig::bbsName},
    {.key = '3', .label = "  `2(`03`2) `0BBS Software     : `%", .kind = K::Pick, .keyed = &NodeConfig::bbsType,
     .pick = PickBbsType},
    {.key = '4', .label = "  `2(`04`2) `0Path To Drop File: `%", .kind = K::Text, .keyed = &NodeConfig::dropPath},
    {.key = '5', .label = "  `2(`05`2) `0Fossil/Internal  : `%", .kind = K::Cycle, .line = &NodeConfig::driver,
     .names = Drivers},
    {.key = '6', .label = "  `2(`06`2) `0Locked Port Speed: `%", .kind = K::Pick, .keyed = &NodeConfig::lockedSpeed,
     .names = Speeds, .pick = PickLockedSpeed},
    {.key = '7', .label = "  `2(`07`2) `0Comport          : `%", .kind = K::Pick, .line = &NodeConfig::comPort,
     .names = DropFilePort, .shownOther = ShownPort, .pick = PickComport},
    {.key = '8', .label = "  `2(`08`2) `0Send Open Comports Command?  : `%", .kind = K::Switch,
     .line = &NodeConfig::noOpenCommand, .switches = {"NOOPEN", ";UNUSED", true, 'N'}},
    {.key = '9', .label = "  `2(`09`2) `0Send Reset Comports Command? : `%", .kind = K::Switch,
     .line = &NodeConfig::noResetCommand, .switches = {"NORESET", ";UNUSED", true, 'N'}},
    {.key = 'A', .label = "  `2(`0A`2) `0Use Special ANSI Settings?   : `%", .kind = K::Switch,
     .line = &NodeConfig::specialAnsi, .switches = {"COLOR1", ";NODE1", false, 0}},
    {.key = 'B', .label = "  `2(`0B`2) `0Use direct screen writes?    : `%", .kind = K::Switch,
     .line = &NodeConfig::noDirectWrites, .switches = {"NODIRECT", ";NODIRECT", true, 0}},
    {.key = 'C', .label = "  `2(`0C`2) `0Copy setup from another QZ game.  (VALE & ZODEDODE)", .kind = K::Copy},
    {.key = 'D', .label = "  `2(`0D`2) `0Use secondary ASYNC commands?: `%", .kind = K::Switch,
     .line = &NodeConfig::superOpen, .switches = {"SUPEROPEN", ";UNUSED", false, 0}},
    {.key = '[', .label = "  `2(`0[`2) `0Go back a node", .kind = K::Back},
    {.key = ']', .label = "  `2(`0]`2) `0Go forward a node", .kind = K::Forward},
    {.key = 'Q', .label = "  `2(`0Q`2) `0Quit To Main", .kind = K::Quit},
};

bool SwitchedOn(const SwitchLine& s, const std::string& line) {
  return s.onWhen ? !line.empty() && line[0] == s.onWhen : !Begins(line, ";");
}

std::string Shown(const NodeItem& item, const NodeConfig& node) {
  switch (item.kind) {
    case K::NodeNumber:
      return FormatInt(NodePager.current);
    case K::Text:
    case K::Pick:
    case K::Cycle: {
      const std::string& value = item.keyed ? (node.*item.keyed).value : node.*item.line;
      for (const NamedValue& name : item.names)
        if (value == name.value) return name.shown;
      return item.shownOther ? item.shownOther(value) : value;
    }
    case K::Switch:
      return SwitchedOn(item.switches, node.*item.line) != item.switches.onSaysNo ? "Yes!" : "No!";
    default:
      return std::string();
  }
}

MenuFollow EditNodeNumber(NodeConfig& node, int row) {
  PageLeave(NodePager, node);
  // Three digits, or as many as the number has (] goes past 999): a field
  // that cut 1000 to 100 would move to another node on Enter alone.
  const int width = std::max<int>(3, int(FormatInt(NodePager.current).size()));
  const int32_t typed = InputNumber(ValueColumn, row, width, FieldBackground, FieldForeground, NodePager.current);
  // Node numbers run from 0; a number below it is refused and the node
  // stays the one it was.
  if (typed >= 0 && typed <= HighestNode) NodePager.current = typed;
  return MenuFollow::ReadAgain;
}

// Forward from the highest 16-bit node number would wrap to a negative one.
MenuFollow NextNode(NodeConfig& node) {
  if (NodePager.current >= HighestNode) return MenuFollow::ChooseAgain;
  PageForward(NodePager, node);
  return MenuFollow::Redraw;
}

MenuFollow Change(const NodeItem& item, int row, MenuRun<NodeConfig>& run) {
  NodeConfig& node = *run.record;
  switch (item.kind) {
    case K::NodeNumber:
      return EditNodeNumber(node, row);
    case K::Text: {
      std::string& value = (node.*item.keyed).value;
      value = CutNodeLine(InputField(ValueColumn, row, 40, FieldBackground, FieldForeground, value, ValueLength),
                          ValueLength);
      return MenuFollow::ChooseAgain;
    }
    case K::Pick:
      return item.pick(run);
    case K::Cycle: {
      // To the next value; one without a name steps to the first.
      std::string& line = node.*item.line;
      size_t next = 0;
      for (size_t i = 0; i < item.names.size(); ++i)
        if (line == item.names[i].value) next = (i + 1) % item.names.size();
      line = item.names[next].value;
      return MenuFollow::Redraw;
    }
    case K::Switch: {
      std::string& line = node.*item.line;
      line = Begins(line, ";") ? item.switches.on : item.switches.off;
      return MenuFollow::Redraw;
    }
    case K::Copy:
      return CopySetup();
    case K::Forward:
      return NextNode(node);
    default:
      return MenuFollow::ChooseAgain;
  }
}

// The menu form's entries, bound to the items: entry I shows and changes
// Items[I] of the record it is given.
template <size_t I>
std::string ShowItem(const NodeConfig& node) {
  return Shown(Items[I], node);
}
template <size_t I>
MenuFollow ChangeItem(MenuRun<NodeConfig>& run) {
  return Change(Items[I], FirstRow + int(I), run);
}

MenuEntry<NodeConfig> Bound(const NodeItem& item, std::string (*show)(const NodeConfig&),
                            MenuFollow (*change)(MenuRun<NodeConfig>&)) {
  MenuEntry<NodeConfig> e;
  e.key = item.key;
  e.label = item.label;
  switch (item.kind) {
    case K::Back:
      e.change = MenuChange::PageBack;
      break;
    case K::Quit:
      e.change = MenuChange::Leave;
      break;
    case K::Copy:
    case K::Forward:
      e.change = MenuChange::Action;
      e.action = change;
      break;
    default:
      e.show = MenuShow::Custom;
      e.showValue = show;
      e.change = MenuChange::Action;
      e.action = change;
      break;
  }
  return e;
}

template <size_t... I>
std::array<MenuEntry<NodeConfig>, sizeof...(I)> BindItems(std::index_sequence<I...>) {
  return {Bound(Items[I], ShowItem<I>, ChangeItem<I>)...};
}
const std::array<MenuEntry<NodeConfig>, std::size(Items)> Entries = BindItems(std::make_index_sequence<std::size(Items)>());

const MenuLine<NodeConfig> Heading[] = {
    {"`c               `r1`%              EDITING NODE SETUP                "},
    {"`r0"},
};

}  // namespace

// Escape is ignored here; Q (also on a hang-up) writes the node and leaves.
const MenuForm<NodeConfig> NodeSetupForm{.heading = Heading, .entries = Entries, .firstRow = FirstRow,
                                         .escape = MenuFollow::ChooseAgain, .leaveKey = 'Q',
                                         .resetAnsiBeforeDraw = true, .fieldBackground = FieldBackground,
                                         .fieldForeground = FieldForeground};

int16_t CurrentNodeNumber() { return int16_t(NodePager.current); }
void SetCurrentNodeNumber(int16_t n) { NodePager.current = n; }

void NodeSetupEditor() {
  CopyDirectory = "C:\\VALE\\";
  NodeConfig node;
  PageEnter(NodePager, node);
  RunMenuForm(NodeSetupForm, node, &NodePager);
}
