#pragma once
#include <cstdint>
#include <string>

// NODEn.DAT: one small text file per BBS node, 16 lines each ended by CR LF,
// read by the game when a caller enters it on that node. Position, not key,
// identifies a line.

constexpr int NodeLineCount = 16;
constexpr int NodeLineLength = 50;

struct NodeConfigRecord {
  std::string lines[NodeLineCount];  // line k at lines[k - 1], each at most 50 characters
};

// The node being edited, from PrepareNodeConfig until WriteNodeFile.
extern NodeConfigRecord NodeConfig;

std::string NodeFileName(int16_t n);  // GameFile("NODE" + n + ".DAT")

// Fills NodeConfig from the node's file (lines cut to 50, missing lines
// empty); a file that cannot be opened ends the program (run-time error).
void ReadNodeFile(int16_t n);
// Replaces the node's file whole with the 16 lines; failures are fatal.
void WriteNodeFile(int16_t n);
// Makes NodeConfig hold the node's settings, creating its file first when it
// is missing (a copy of node 1, else the defaults, with the node's banner).
void PrepareNodeConfig(int16_t n);
