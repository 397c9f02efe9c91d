#pragma once
#include <array>
#include <cstdint>
#include <string>

// NODEn.DAT: one small text file per BBS node, 16 lines each ended by CR LF,
// read by the game when a caller enters it on that node. Position, not key,
// identifies a line.

constexpr int NodeLineCount = 16;
constexpr int NodeLineLength = 50;

using NodeLines = std::array<std::string, NodeLineCount>;  // line k at [k - 1]

// A line cut to what a node file line holds (or to a shorter length).
inline std::string CutNodeLine(const std::string& line, size_t length = NodeLineLength) {
  return line.substr(0, length);
}

// Lines 2, 3, 6 and 13: a key ("BBSNAME ", "BBSTYPE ", "LOCKBAUD ",
// "BBSDROP ") and a value. The key holds the line's first characters as the
// file had them (the whole line when it is shorter than the key), so a line
// the game wrote in another form is written back as it came until
// NormaliseNodeConfig gives it the key's own text.
struct KeyedValue {
  std::string key;
  std::string value;
  bool operator==(const KeyedValue&) const = default;
};

// One node's settings, a field per line. Lines that are not keyed keep their
// text whole: the game's own forms of a value, and values this system does
// not know, go back to the file as they came.
struct NodeConfig {
  std::string banner;          // 1: "**Ewan Tolk's Node Data System, for node " + n when made here
  KeyedValue bbsName;          // 2: "BBSNAME " + the board's name
  KeyedValue bbsType;          // 3: "BBSTYPE " + a type name
  std::string comPort;         // 4: ";COMPORT 0" (from the drop file), "COMPORT " + n, or "PORTn ADDR IRQ"
  std::string driver;          // 5: ";FOSSIL" (internal routines), "FOSSIL" or "XFOSSIL"
  KeyedValue lockedSpeed;      // 6: "LOCKBAUD " + a speed, 0 when not locked
  std::string statusLine;      // 7: "STATUS ON"; never changed here
  std::string statusForeground;// 8: "STATFORE 3"; never changed here
  std::string statusBackground;// 9: "STATBACK 7"; never changed here
  std::string specialAnsi;     // 10: "COLOR1" on; ";COLOR1" or ";NODE1" off
  std::string noDirectWrites;  // 11: "NODIRECT" (no direct writes) or ";NODIRECT"
  std::string dorinfo;         // 12: "ALLNODES" (DORINFO1.DEF on every node) or ";UNUSED"
  KeyedValue dropPath;         // 13: "BBSDROP " + the drop file's directory
  std::string noOpenCommand;   // 14: "NOOPEN" (not sent) or ";UNUSED"
  std::string noResetCommand;  // 15: "NORESET" (not sent) or ";UNUSED"
  std::string superOpen;       // 16: "SUPEROPEN" (used) or ";UNUSED"
  bool operator==(const NodeConfig&) const = default;
};

// The record of 16 lines (each at most 50 characters, as the reader cuts them).
NodeConfig ParseNodeLines(const NodeLines& lines);
// The 16 lines of the record, each cut to 50 characters.
NodeLines FormatNodeLines(const NodeConfig& node);
// Gives lines 2, 3, 6 and 13 their keys' own text, keeping what follows the
// key; the editor shows and writes the lines in this form. Run once when a
// node is entered: drawing the editor changes nothing.
void NormaliseNodeConfig(NodeConfig& node);

std::string NodeFileName(int16_t n);  // GameFile("NODE" + n + ".DAT")

// Reads the node's file (lines cut to 50, missing lines empty); a file that
// cannot be opened ends the program (run-time error).
void ReadNodeFile(int16_t n, NodeConfig& out);
// Replaces the node's file whole with the record's 16 lines; failures are
// fatal.
void WriteNodeFile(int16_t n, const NodeConfig& node);
// Makes `out` hold the node's settings as its file has them, creating the
// file first when it is missing (a copy of node 1, else the defaults, with
// the node's banner).
void PrepareNodeConfig(int16_t n, NodeConfig& out);
