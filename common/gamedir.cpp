#include "common/gamedir.h"

ProgramKind CurrentProgram = ProgramKind::ConfigProgram;
std::string GameDir;
