#pragma once
// DOS names on Linux: the helpers that find a name as it is on disk,
// ignoring letter case. Internal to platform/; ResolveName and the name
// tests are in dosfile.h.
#include <string>

namespace dosfs {

bool ExistsAsWritten(const std::string& path);
std::string LowerName(std::string s);
bool AllLowerCase(const char* s);
// The entry of dir whose name equals name ignoring ASCII letter case.
bool FindEntryIgnoringCase(const std::string& dir, const std::string& name, std::string& found);
// The directory part of a path, with its final "/" ("" for a bare name),
// and the last part.
std::string DirectoryOf(const std::string& path);
std::string BaseOf(const std::string& path);

}  // namespace dosfs
