/*
 * Single definitions of the editors' shared paths, empty until assigned.
 */
#include "world/worldpaths.h"

// Each extract prompt stores its result here as the next default.
std::string ExtractFilePath;
std::string MapFilePath;
