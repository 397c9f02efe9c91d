#pragma once

// Program-wide values of V2CFG, set at start-up and kept for the whole run.
// The program directory itself is GameDir (common/gamedir.h); the world
// editors' file names are in world/worldpaths.h.

extern bool NodeFileFound;  // NODE1.DAT existed at start-up
