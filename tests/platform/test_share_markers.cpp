// Share markers between programs: DOS sharing rules across processes, and
// markers that go with their holder and never cover the data.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/dosfile.h"
#include "tests/platform/dosfile_fixture.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

class ShareMarkersTest : public DosDirTest {};

// DOS file sharing between two programs: first open in the rows, second in
// the columns (a create shares as read-write compatibility).
const char* const AcrossProcesses[] = {
    //        20 11 02 40 41 12 cr
    /* 20 */ "Y  N  N  Y  N  N  N",
    /* 11 */ "N  N  N  N  N  N  N",
    /* 02 */ "N  N  N  N  N  N  N",
    /* 40 */ "Y  N  N  Y  Y  N  N",
    /* 41 */ "N  N  N  Y  Y  N  N",
    /* 12 */ "N  N  N  N  N  N  N",
    /* cr */ "N  N  N  N  N  N  N",
};

TEST_F(ShareMarkersTest, ShareMatrixBetweenTwoProcesses) {
  const std::string path = dir + "GAME.DAT";
  for (int first = 0; first < ModeCount; ++first) {
    for (int second = 0; second < ModeCount; ++second) {
      SCOPED_TRACE(std::string("first ") + Modes[first] + ", second " + Modes[second]);
      bool expect = Allowed(AcrossProcesses, first, second);

      // The other process opens first, we second.
      WriteText(path, "contents");
      {
        Holder other;
        ASSERT_TRUE(other.Start(path, Modes[first]));
        ASSERT_TRUE(other.Held()) << other.answer;
        DosFile f;
        DosResult rc = OpenHere(path, second, f);
        EXPECT_EQ(rc, expect ? 0 : 5);
        if (rc == 0) DosClose(f);
        other.Release();
      }
      // A refused create must not have emptied the file.
      if (!expect && std::string(Modes[second]) == "create" && std::string(Modes[first]) != "create") {
        EXPECT_EQ(ReadText(path), "contents");
      }

      // We open first, the other process second.
      WriteText(path, "contents");
      DosFile mine;
      ASSERT_EQ(OpenHere(path, first, mine), 0);
      Holder other;
      ASSERT_TRUE(other.Start(path, Modes[second]));
      EXPECT_EQ(other.answer, expect ? "HELD" : "ERR5");
      other.Release();
      DosClose(mine);
    }
  }
}

TEST_F(ShareMarkersTest, MarkersGoneAfterTheHolderIsKilled) {
  const std::string path = dir + "MAP.DAT";
  WriteText(path, "x");
  Holder other;
  ASSERT_TRUE(other.Start(path, "11"));
  ASSERT_TRUE(other.Held());
  DosFile f;
  EXPECT_EQ(DosOpen(path, DosReadDenyNone, f), 5);
  other.Kill();
  EXPECT_EQ(DosOpen(path, DosWriteDenyAll, f), 0);
  DosClose(f);
  EXPECT_EQ(DosDelete(path), 0);
}

TEST_F(ShareMarkersTest, MarkersLieBeyondTheDataAndNeverCoverIt) {
  // A byte-range lock of the whole file by another program would also cover
  // the markers; our own opens must only touch the four marker bytes, so a
  // write lock on the data (offset 0, 1 MB) stays possible while we hold it.
  const std::string path = dir + "MAP.DAT";
  WriteText(path, "x");
  DosFile f;
  ASSERT_EQ(DosOpen(path, DosWriteDenyAll, f), 0);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(path.c_str(), O_RDWR);
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 1 << 20;
    _exit(fcntl(fd, F_OFD_SETLK, &l) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  DosClose(f);
}

}  // namespace
