#include "nodes/nodefile.h"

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

NodeConfigRecord NodeConfig;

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

std::string CutLine(const std::string& line) {
  return line.size() > size_t(NodeLineLength) ? line.substr(0, NodeLineLength) : line;
}

// A file that another program holds against reading is there and must be
// read, never created anew; only a missing file is.
bool NodeFilePresent(int16_t n) { return FileStateOf(NodeFileName(n)) != FileState::Missing; }

}  // namespace

std::string NodeFileName(int16_t n) { return GameFile("NODE" + FormatInt(n) + ".DAT"); }

void ReadNodeFile(int16_t n) {
  SharedText t;
  AssignShared(t, NodeFileName(n));
  // Another program saving the file holds it for a moment; that is waited
  // for like every other hold of a node.
  DosResult code = AccessRetry([&] { return SharedOpenRead(t); });
  if (code != 0) RuntimeError(code);
  for (std::string& line : NodeConfig.lines) line = SharedEof(t) ? std::string() : CutLine(SharedReadLine(t));
  SharedClose(t);
}

void WriteNodeFile(int16_t n) {
  std::string content;
  for (const std::string& line : NodeConfig.lines) {
    content += CutLine(line);
    content += "\r\n";
  }
  // The game reads this file on every node; it is replaced whole (written
  // beside and renamed over), so a crash or a full disk never leaves it empty
  // or short, and a node that has it open only delays the save.
  const std::string name = NodeFileName(n);
  DosResult code = SaveRetry([&] { return DosReplaceFile(name, content.data(), content.size()); });
  if (code != 0) RuntimeError(code);
}

void PrepareNodeConfig(int16_t n) {
  // Leaving the node saves its file, never through a link: refused now,
  // before the sysop's edits, not when they would be lost with it.
  if (const DosResult rc = DosRefuseLink(NodeFileName(n)); rc != 0) RuntimeError(rc);
  if (NodeFilePresent(n)) {
    ReadNodeFile(n);
    return;
  }
  if (NodeFilePresent(1)) {
    ReadNodeFile(1);
  } else {
    for (int k = 1; k < NodeLineCount; ++k) NodeConfig.lines[k] = DefaultNodeLines[k - 1];
  }
  if (n != 1) {
    WriteLineCodes("`c  ** Creating Node " + FormatInt(n) + "'s data with Node 1's attributes **");
    WriteLineCodes("");
    MorePause();
  }
  NodeConfig.lines[0] = "**Ewan Tolk's Node Data System, for node " + FormatInt(n);
  WriteNodeFile(n);
}
