#pragma once
#include <string_view>

// Shows a text or ANSI file through the ANSI interpreter; space or Control-C
// cut it short when mayAbort is true.
void ShowTextFile(std::string_view name, bool mayAbort);
