/*
 * Runs the DOS-style file calls on real files in a temporary directory and checks that they answer
 * with DOS error numbers, 0 meaning success. A file is opened or created into a DosFile, used
 * through it and closed, after which the same handle gives error 6. Other cases cover names that
 * cannot be opened, access rights, and two names for one file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/dosfile.h"
#include "tests/platform/dosfile_fixture.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

class DosFileTest : public DosDirTest {};

TEST_F(DosFileTest, AccessRefusedOutsideTheOpenMode) {
  const std::string path = dir + "F.DAT";
  WriteText(path, "abcdef");
  struct Case {
    DosOpenMode mode;
    bool canRead, canWrite;
  } cases[] = {{DosReadDenyWrite, true, false},  {DosWriteDenyAll, false, true},
               {DosReadWriteCompat, true, true}, {DosReadDenyNone, true, false},
               {DosWriteDenyNone, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.mode));
    DosFile f;
    ASSERT_EQ(DosOpen(path, c.mode, f), 0);
    char buf[3];
    uint32_t n = 0;
    EXPECT_EQ(DosRead(f, buf, 3, n), c.canRead ? 0 : 5);
    EXPECT_EQ(DosWrite(f, "XY", 2, n), c.canWrite ? 0 : 5);
    // Each case leaves the file six bytes long for the next one: the write ends at byte 5 after a
    // read of three, or at byte 2 without one, and the truncate sets the length to 6 again.
    EXPECT_EQ(DosTruncate(f, 6), c.canWrite ? 0 : 5);
    DosClose(f);
  }
}

TEST_F(DosFileTest, ReadWriteSeekSizeTruncate) {
  const std::string path = dir + "REC.DAT";
  DosFile f;
  ASSERT_EQ(DosCreate(path, f), 0);
  uint32_t n = 0;
  ASSERT_EQ(DosWrite(f, "0123456789", 10, n), 0);
  EXPECT_EQ(n, 10u);
  int64_t size = 0, pos = 0;
  ASSERT_EQ(DosFileSize(f, size), 0);
  EXPECT_EQ(size, 10);
  ASSERT_EQ(DosSeek(f, 4), 0);
  char buf[16] = {};
  ASSERT_EQ(DosRead(f, buf, 16, n), 0);
  EXPECT_EQ(std::string(buf, n), "456789");  // a read past the end gives what is there
  ASSERT_EQ(DosTell(f, pos), 0);
  EXPECT_EQ(pos, 10);
  // At the end of the file a read succeeds with a count of 0, so callers must look at n and not
  // only at the result.
  ASSERT_EQ(DosRead(f, buf, 4, n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(DosSeek(f, -1), 1);
  // The new length is the argument, not the file position, which was last seen at 10: "0123456789"
  // becomes "012".
  ASSERT_EQ(DosTruncate(f, 3), 0);
  ASSERT_EQ(DosFlush(f), 0);
  ASSERT_EQ(DosClose(f), 0);
  EXPECT_EQ(ReadText(path), "012");
  // A closed handle is an invalid handle.
  EXPECT_EQ(DosRead(f, buf, 1, n), 6);
  EXPECT_EQ(DosWrite(f, buf, 1, n), 6);
  EXPECT_EQ(DosSeek(f, 0), 6);
  EXPECT_EQ(DosClose(f), 6);
}

TEST_F(DosFileTest, BadPathsGiveDosErrors) {
  mkdir((dir + "ADIR").c_str(), 0755);
  WriteText(dir + "FILE", "x");
  // Linux allows 255 bytes in one name and 4096 in a path, so 300 and 5000 go past each limit
  // separately.
  const std::string longPart(300, 'n');
  const std::string longPath = dir + std::string(5000, 'p');
  struct Case {
    std::string name;
    int error;
  } cases[] = {
      {dir + "MISSING.DAT", 2},  {dir + "NODIR/X.DAT", 3}, {dir + "FILE/X.DAT", 3},
      {dir + longPart, 3},       {longPath, 3},            {dir + "ADIR", 5},
      {"", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 80));
    for (DosOpenMode mode : {DosReadDenyWrite, DosWriteDenyAll, DosReadWriteCompat, DosReadDenyNone,
                         DosWriteDenyNone}) {
      DosFile f;
      EXPECT_EQ(DosOpen(c.name, mode, f), c.error);
      EXPECT_EQ(f.fd, -1);
    }
    EXPECT_EQ(DosDelete(c.name), c.error);
    // Names that give 2 are left out, since creating MISSING.DAT in an existing directory is no
    // error.
    if (c.error != 2) {
      DosFile f;
      EXPECT_EQ(DosCreate(c.name, f), c.error);
      EXPECT_NE(DosReplaceFile(c.name, "x", 1), 0);
    }
  }
  DosFile f;
  EXPECT_EQ(DosOpen(dir + "FILE", DosOpenMode(0x33), f), 12);
  EXPECT_TRUE(PathExists(dir + "ADIR"));
}

// A plain blocking open of a FIFO for reading waits until a writer comes, and none does here, so a
// missing check would hang the test.
TEST_F(DosFileTest, FifoAndDeviceNamesAreRefusedWithoutHanging) {
  mkfifo((dir + "PIPE").c_str(), 0644);
  DosFile f;
  EXPECT_EQ(DosOpen(dir + "PIPE", DosReadDenyNone, f), 5);
  EXPECT_EQ(DosOpen("/dev/null", DosReadDenyNone, f), 5);
}

TEST_F(DosFileTest, NoPermissionGivesFiveAndLongNamesWork) {
  // Root reads everything: the permission check runs as an ordinary user.
  WriteText(dir + "SECRET.DAT", "x");
  chmod((dir + "SECRET.DAT").c_str(), 0);
  // Mode 0755 lets another user reach names in the directory but not add any, so the open fails on
  // the file's own mode 0 and the create on the directory.
  chmod(dir.c_str(), 0755);
  // Giving up root cannot be undone, so it happens in a child, which leaves by _exit without
  // running the fixture's teardown.
  pid_t pid = fork();
  if (pid == 0) {
    if (getuid() == 0 && setuid(65534) != 0) _exit(99);
    DosFile f;
    DosResult r1 = DosOpen(dir + "SECRET.DAT", DosReadDenyNone, f);
    DosResult r2 = DosCreate(dir + "NEW.DAT", f);  // directory not writable for us
    // Both results share one exit status: 5 from the open and 5 from the create give 5 * 10 + 0 =
    // 50, and any other create result gives 51.
    _exit(r1.code * 10 + (r2 == 5 ? 0 : 1));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 50);

  // Names far beyond 64 characters are used whole.
  std::string deep = dir;
  // Six parts of 43 characters add 258 to the path.
  for (int i = 0; i < 6; ++i) {
    deep += "directory-with-a-rather-long-name-number-" + std::to_string(i) + "/";
    mkdir(deep.c_str(), 0755);
  }
  DosFile f;
  ASSERT_EQ(DosCreate(deep + "A-FILE-WITH-A-LONG-NAME-AS-LINUX-ALLOWS.DAT", f), 0);
  DosClose(f);
  EXPECT_TRUE(PathExists(deep + "A-FILE-WITH-A-LONG-NAME-AS-LINUX-ALLOWS.DAT"));
}

TEST_F(DosFileTest, SameFileByDeviceAndInode) {
  mkdir((dir + "d").c_str(), 0755);
  WriteText(dir + "d/A.DAT", "a");
  WriteText(dir + "d/B.DAT", "b");
  // A hard link gives the same inode a second name, so comparing path text would not find the
  // match.
  link((dir + "d/A.DAT").c_str(), (dir + "LINKED.DAT").c_str());
  EXPECT_TRUE(DosSameFile(dir + "d/A.DAT", dir + "D/a.dat"));
  EXPECT_TRUE(DosSameFile(dir + "d/A.DAT", dir + "d/../d/A.DAT"));
  EXPECT_TRUE(DosSameFile(dir + "d/A.DAT", dir + "linked.dat"));
  EXPECT_FALSE(DosSameFile(dir + "d/A.DAT", dir + "d/B.DAT"));
  EXPECT_FALSE(DosSameFile(dir + "d/A.DAT", dir + "d/MISSING"));
}

TEST(DosErrorFromErrnoTest, CommonNumbers) {
  struct Case {
    int err, dos;
  } cases[] = {{ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4}, {EACCES, 5},
               {EPERM, 5},  {EISDIR, 5},  {EBADF, 6},        {EXDEV, 17}, {ENOSPC, 101}};
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.err), c.dos) << c.err;
}

}  // namespace
