// DOS wildcard searches.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/dosfile.h"
#include "tests/platform/dosfile_fixture.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

class WildcardSearchTest : public DosDirTest {};

TEST_F(WildcardSearchTest, FindWithWildcards) {
  for (const char* n : {"NODE1.DAT", "node2.dat", "Node10.Dat", "MAP.DAT", "README", "x.dat.bak"})
    WriteText(dir + n, "");
  mkdir((dir + "NODE3.DAT").c_str(), 0755);  // directories are not listed
  WriteText(dir + ".NODE4.DAT.a1b2c3", "");  // nor hidden (temporary) files
  // Names are compared in order as well: sorted without regard to case, so Node10.Dat comes before
  // node2.dat, and node2.dat before README. A "?" stands for one character, which keeps Node10.Dat
  // out of NODE?.DAT, while "*.*" also takes README, which has no dot.
  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"NODE?.DAT", {"NODE1.DAT", "node2.dat"}},
      {"node*.dat", {"NODE1.DAT", "Node10.Dat", "node2.dat"}},
      {"*.DAT", {"MAP.DAT", "NODE1.DAT", "Node10.Dat", "node2.dat"}},
      {"*.*", {"MAP.DAT", "NODE1.DAT", "Node10.Dat", "node2.dat", "README", "x.dat.bak"}},
      {"readme", {"README"}},
      {"*.TXT", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    DosFindState st;
    std::vector<std::string> got;
    std::string name;
    DosResult rc = DosFindFirst(dir + c.pattern, st, name);
    while (rc == 0) {
      got.push_back(name);
      rc = DosFindNext(st, name);
    }
    // 18 ends every search, whether names ran out or, as with *.TXT, the first call found none.
    EXPECT_EQ(rc, 18);
    DosFindClose(st);
    EXPECT_EQ(got, c.names);
  }
  DosFindState st;
  std::string name;
  // A missing directory gives 3, distinct from the 18 of a search without matches.
  EXPECT_EQ(DosFindFirst(dir + "NODIR/*.*", st, name), 3);
  DosFindClose(st);
}

}  // namespace
