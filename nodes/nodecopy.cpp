#include "nodes/nodecopy.h"

#include "platform/dosfile.h"

std::string CopyDirectoryPath(std::string_view typed) {
  std::string dir(typed);
  for (char& c : dir) {
    if (c == '\\') c = '/';
  }
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

bool CopyDirectoryWritable(const std::string& dir) {
  // An exclusive, uniquely named file: a file, link or FIFO that someone put
  // under a fixed test name is never opened, truncated or deleted.
  DosFile f;
  if (DosCreateTemp(dir + "HOTMAMA.TMP", f) != 0) return false;
  const std::string made = f.path;
  const DosResult closed = DosClose(f);
  DosDelete(made);
  return closed == 0;
}

std::vector<std::string> FindNodeFiles(const std::string& dir) {
  std::vector<std::string> names;
  DosFindState st;
  std::string name;
  for (DosResult rc = DosFindFirst(dir + "node*.dat", st, name); rc == 0; rc = DosFindNext(st, name))
    names.push_back(name);
  DosFindClose(st);
  return names;
}
