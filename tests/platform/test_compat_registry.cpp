// Opens within one program: compatibility opens share the file among
// themselves, and the file stays guarded while any of them is open.
#include <gtest/gtest.h>

#include <string>

#include "platform/dosfile.h"
#include "tests/platform/dosfile_fixture.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

class CompatRegistryTest : public DosDirTest {};

// Within one program two compatibility opens (and creates) share the file;
// a deny-all open shares with nothing.
const char* const WithinProcess[] = {
    //        20 11 02 40 41 12 cr
    /* 20 */ "Y  N  N  Y  N  N  N",
    /* 11 */ "N  N  N  N  N  N  N",
    /* 02 */ "N  N  Y  N  N  N  Y",
    /* 40 */ "Y  N  N  Y  Y  N  N",
    /* 41 */ "N  N  N  Y  Y  N  N",
    /* 12 */ "N  N  N  N  N  N  N",
    /* cr */ "N  N  Y  N  N  N  Y",
};

TEST_F(CompatRegistryTest, ShareMatrixWithinOneProcess) {
  const std::string path = dir + "GAME.DAT";
  WriteText(path, "x");
  for (int first = 0; first < ModeCount; ++first) {
    for (int second = 0; second < ModeCount; ++second) {
      SCOPED_TRACE(std::string("first ") + Modes[first] + ", second " + Modes[second]);
      DosFile a, b;
      ASSERT_EQ(OpenHere(path, first, a), 0);
      EXPECT_EQ(OpenHere(path, second, b), Allowed(WithinProcess, first, second) ? 0 : 5);
      if (b.fd >= 0) DosClose(b);
      DosClose(a);
    }
  }
}

TEST_F(CompatRegistryTest, SecondCompatOpenKeepsGuardingAfterTheFirstCloses) {
  const std::string path = dir + "GAME.DAT";
  WriteText(path, "x");
  DosFile a, b;
  ASSERT_EQ(DosOpen(path, DosReadWriteCompat, a), 0);
  ASSERT_EQ(DosOpen(path, DosReadWriteCompat, b), 0);
  DosClose(a);
  Holder other;
  ASSERT_TRUE(other.Start(path, "40"));
  EXPECT_EQ(other.answer, "ERR5");
  other.Release();
  DosClose(b);
  // And once both are closed the file is free again, also for a compat open.
  ASSERT_TRUE(other.Start(path, "02"));
  EXPECT_EQ(other.answer, "HELD");
}

}  // namespace
