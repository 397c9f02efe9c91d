#include "nodes/nodefile.h"

#include <iterator>
#include <string>

#include "common/files.h"
#include "common/gamedir.h"
#include "common/retry.h"
#include "common/sharedtext.h"
#include "text/text.h"
#include "display/chooser.h"
#include "display/writer.h"
#include "platform/dosfile.h"
#include "platform/exit.h"
#include "common/recordfile.h"

namespace {

// Lines 2 to 16 of a node file made when neither the node's file nor
// NODE1.DAT exists. Line 1, the banner, is written for the node created.
const char* const DefaultNodeLines[NodeLineCount - 1] = {
    "BBSNAME A Pretty Cool BBS",
    "BBSTYPE QBBS",
    ";COMPORT 0",
    ";FOSSIL",
    "LOCKBAUD 0",
    "STATUS ON",
    "STATFORE 3",
    "STATBACK 7",
    ";COLOR1",
    ";NODIRECT",
    ";UNUSED",
    "BBSDROP C:\\BBS",
    ";UNUSED",
    ";UNUSED",
    ";UNUSED",
};

// The keyed lines and the width of their keys, trailing space included.
struct Keyed {
  int line;
  KeyedValue NodeConfig::*field;
  const char* key;
};
constexpr Keyed KeyedLines[] = {
    {2, &NodeConfig::bbsName, "BBSNAME "},
    {3, &NodeConfig::bbsType, "BBSTYPE "},
    {6, &NodeConfig::lockedSpeed, "LOCKBAUD "},
    {13, &NodeConfig::dropPath, "BBSDROP "},
};

// The lines kept whole, by line number.
struct Whole {
  int line;
  std::string NodeConfig::*field;
};
constexpr Whole WholeLines[] = {
    {1, &NodeConfig::banner},           {4, &NodeConfig::comPort},          {5, &NodeConfig::driver},
    {7, &NodeConfig::statusLine},       {8, &NodeConfig::statusForeground}, {9, &NodeConfig::statusBackground},
    {10, &NodeConfig::specialAnsi},     {11, &NodeConfig::noDirectWrites},  {12, &NodeConfig::dorinfo},
    {14, &NodeConfig::noOpenCommand},   {15, &NodeConfig::noResetCommand},  {16, &NodeConfig::superOpen},
};
static_assert(std::size(KeyedLines) + std::size(WholeLines) == NodeLineCount);

// A file that another program holds against reading is there and must be
// read, never created anew; only a missing file is.
bool NodeFilePresent(int16_t n) { return FileStateOf(NodeFileName(n)) != FileState::Missing; }

}  // namespace

std::string NodeFileName(int16_t n) { return GameFile("NODE" + FormatInt(n) + ".DAT"); }

NodeConfig ParseNodeLines(const NodeLines& lines) {
  NodeConfig node;
  for (const Whole& w : WholeLines) node.*w.field = lines[w.line - 1];
  for (const Keyed& k : KeyedLines) {
    const std::string& line = lines[k.line - 1];
    const size_t width = std::char_traits<char>::length(k.key);
    node.*k.field = {line.substr(0, width), line.size() > width ? line.substr(width) : std::string()};
  }
  return node;
}

NodeLines FormatNodeLines(const NodeConfig& node) {
  NodeLines lines;
  for (const Whole& w : WholeLines) lines[w.line - 1] = CutNodeLine(node.*w.field);
  for (const Keyed& k : KeyedLines) lines[k.line - 1] = CutNodeLine((node.*k.field).key + (node.*k.field).value);
  return lines;
}

void NormaliseNodeConfig(NodeConfig& node) {
  for (const Keyed& k : KeyedLines) (node.*k.field).key = k.key;
}

void ReadNodeFile(int16_t n, NodeConfig& out) {
  SharedText t;
  AssignShared(t, NodeFileName(n));
  // Another program saving the file holds it for a moment; that is waited
  // for like every other hold of a node.
  DosResult code = AccessRetry([&] { return SharedOpenRead(t); });
  if (code != 0) RuntimeError(code);
  NodeLines lines;
  for (std::string& line : lines) line = SharedEof(t) ? std::string() : CutNodeLine(SharedReadLine(t));
  SharedClose(t);
  out = ParseNodeLines(lines);
}

void WriteNodeFile(int16_t n, const NodeConfig& node) {
  std::string content;
  for (const std::string& line : FormatNodeLines(node)) {
    content += line;
    content += "\r\n";
  }
  // The game reads this file on every node; it is replaced whole (written
  // beside and renamed over), so a crash or a full disk never leaves it empty
  // or short, and a node that has it open only delays the save.
  const std::string name = NodeFileName(n);
  DosResult code = SaveRetry([&] { return DosReplaceFile(name, content.data(), content.size()); });
  if (code != 0) RuntimeError(code);
}

void PrepareNodeConfig(int16_t n, NodeConfig& out) {
  // Leaving the node saves its file, never through a link: refused now,
  // before the sysop's edits, not when they would be lost with it.
  if (const DosResult rc = DosRefuseLink(NodeFileName(n)); rc != 0) RuntimeError(rc);
  if (NodeFilePresent(n)) {
    ReadNodeFile(n, out);
    return;
  }
  if (NodeFilePresent(1)) {
    ReadNodeFile(1, out);
  } else {
    NodeLines lines;
    for (int k = 1; k < NodeLineCount; ++k) lines[k] = DefaultNodeLines[k - 1];
    out = ParseNodeLines(lines);
  }
  if (n != 1) {
    WriteLineCodes("`c  ** Creating Node " + FormatInt(n) + "'s data with Node 1's attributes **");
    WriteLineCodes("");
    MorePause();
  }
  out.banner = "**Ewan Tolk's Node Data System, for node " + FormatInt(n);
  WriteNodeFile(n, out);
}
