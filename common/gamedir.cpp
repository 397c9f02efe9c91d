/*
 * Holds the shared data file prefix, empty until a program sets it.
 */
#include "common/gamedir.h"

std::string GameDir;
