#pragma once
#include <string>
#include <string_view>
#include <vector>

// Copying the node files of another game directory into this one.

// The directory as typed, read as a path of this platform: DOS backslashes
// stand for "/", and a "/" is appended when it does not end with one.
std::string CopyDirectoryPath(std::string_view typed);

// True when a file can be created in dir (which ends with "/"): the copy's
// test that the directory is there and can be used. The test file has a
// name no other file can have, and is gone again afterwards.
bool CopyDirectoryWritable(const std::string& dir);

// The normal files of dir matching node*.dat (letter case ignored), in the
// order of the search.
std::vector<std::string> FindNodeFiles(const std::string& dir);
