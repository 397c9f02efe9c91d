#pragma once
#include <cstdint>

// The node setup editor: the screen from which the sysop configures each BBS
// node for the game (its NODEn.DAT), steps from node to node, and copies
// the node files of another game directory. Runs until Q.
void NodeSetupEditor();

// The node being edited: 0 when the program starts, kept between visits.
int16_t CurrentNodeNumber();
void SetCurrentNodeNumber(int16_t n);
