#pragma once
#include <cstdint>

#include "forms/menuform.h"
#include "nodes/nodefile.h"

// The node setup editor: the screen from which the sysop configures each BBS
// node for the game (its NODEn.DAT), steps from node to node, and copies
// the node files of another game directory. Runs until Q.
void NodeSetupEditor();

// Its main screen: 18 lines, item k of the menu on row 4 + k, drawn for the
// NodeConfig it is given.
extern const MenuForm<NodeConfig> NodeSetupForm;

// The node being edited: 0 when the program starts, kept between visits.
int16_t CurrentNodeNumber();
void SetCurrentNodeNumber(int16_t n);
