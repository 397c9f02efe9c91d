#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>

#include <set>
#include <vector>

#include "platform/dosfile.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

class DosFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeTempDir(); }
  void TearDown() override { RemoveTempDir(dir); }
  std::string dir;

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (struct dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The ways a file is opened, as the lock holder names them.
const char* const Modes[] = {"20", "11", "02", "40", "41", "12", "create"};
constexpr int ModeCount = 7;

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

bool Allowed(const char* const table[], int first, int second) {
  return table[first][second * 3] == 'Y';
}

DosResult OpenHere(const std::string& path, int mode, DosFile& f) {
  std::string m = Modes[mode];
  if (m == "create") return DosCreate(path, f);
  return DosOpen(path, DosOpenMode(std::stoul(m, nullptr, 16)), f);
}

TEST_F(DosFileTest, ShareMatrixBetweenTwoProcesses) {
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

TEST_F(DosFileTest, ShareMatrixWithinOneProcess) {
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

TEST_F(DosFileTest, SecondCompatOpenKeepsGuardingAfterTheFirstCloses) {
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
  ASSERT_EQ(DosRead(f, buf, 4, n), 0);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(DosSeek(f, -1), 1);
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

TEST_F(DosFileTest, DeleteRenameAndReplaceRefusedWhileAnotherProcessHolds) {
  const std::string path = dir + "TRADER.DAT";
  WriteText(dir + "OTHER.TMP", "new");
  for (const char* mode : {"20", "11", "02", "40", "41"}) {
    SCOPED_TRACE(mode);
    WriteText(path, "old");
    Holder other;
    ASSERT_TRUE(other.Start(path, mode));
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(DosDelete(path), 5);
    EXPECT_EQ(DosRename(path, dir + "MOVED.DAT"), 5);
    EXPECT_EQ(DosReplaceFile(path, "replacement", 11), 5);
    EXPECT_EQ(DosRenameOver(dir + "OTHER.TMP", path), 5);
    EXPECT_EQ(ReadText(path), "old");
    EXPECT_FALSE(PathExists(dir + "MOVED.DAT"));
    other.Release();
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"OTHER.TMP", "TRADER.DAT"}));  // no temporary left
  EXPECT_EQ(DosRename(path, dir + "MOVED.DAT"), 0);
  EXPECT_EQ(DosDelete(dir + "MOVED.DAT"), 0);
  EXPECT_FALSE(PathExists(dir + "MOVED.DAT"));
}

TEST_F(DosFileTest, MarkersGoneAfterTheHolderIsKilled) {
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

TEST_F(DosFileTest, MarkersLieBeyondTheDataAndNeverCoverIt) {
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

TEST_F(DosFileTest, NamesResolveIgnoringLetterCase) {
  mkdir((dir + "Sub").c_str(), 0755);
  WriteText(dir + "Sub/Update.Tmp", "abc");
  EXPECT_EQ(ResolveName(dir + "SUB/UPDATE.TMP"), dir + "Sub/Update.Tmp");
  EXPECT_EQ(ResolveName(dir + "sub/new.tmp"), dir + "Sub/new.tmp");  // the new name as written
  EXPECT_EQ(ResolveName(dir + "NODIR/X/y.tmp"), dir + "NODIR/X/y.tmp");
  EXPECT_EQ(ResolveName(dir + "Sub/Update.Tmp"), dir + "Sub/Update.Tmp");

  DosFile f;
  ASSERT_EQ(DosOpen(dir + "sub/update.tmp", DosReadDenyWrite, f), 0);
  EXPECT_EQ(f.path, dir + "Sub/Update.Tmp");
  DosClose(f);
  EXPECT_TRUE(DosSameFile(dir + "SUB/UPDATE.TMP", dir + "Sub/./update.tmp"));

  std::string found;
  DosFindState st;
  ASSERT_EQ(DosFindFirst(dir + "SUB/*.TMP", st, found), 0);
  EXPECT_EQ(found, "Update.Tmp");
  EXPECT_EQ(DosFindNext(st, found), 18);
  DosFindClose(st);

  // Creating over the name in another case replaces that file: one file.
  ASSERT_EQ(DosCreate(dir + "SUB/UPDATE.TMP", f), 0);
  DosClose(f);
  EXPECT_EQ(ReadText(dir + "Sub/Update.Tmp"), "");
  ASSERT_EQ(DosReplaceFile(dir + "sub/UPDATE.tmp", "new", 3), 0);
  EXPECT_EQ(ReadText(dir + "Sub/Update.Tmp"), "new");

  ASSERT_EQ(DosRename(dir + "SUB/UPDATE.TMP", dir + "sub/Moved.Tmp"), 0);
  EXPECT_EQ(ReadText(dir + "Sub/Moved.Tmp"), "new");
  // A rename that only changes the letter case.
  ASSERT_EQ(DosRename(dir + "SUB/MOVED.TMP", dir + "sub/MOVED.TMP"), 0);
  EXPECT_TRUE(PathExists(dir + "Sub/MOVED.TMP"));
  EXPECT_FALSE(PathExists(dir + "Sub/Moved.Tmp"));
  ASSERT_EQ(DosDelete(dir + "sub/moved.tmp"), 0);
  EXPECT_FALSE(PathExists(dir + "Sub/MOVED.TMP"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Sub"}));
}

TEST_F(DosFileTest, RenameOntoAnotherExistingFileIsRefused) {
  WriteText(dir + "A.DAT", "a");
  WriteText(dir + "b.dat", "b");
  EXPECT_EQ(DosRename(dir + "A.DAT", dir + "B.DAT"), 5);
  EXPECT_EQ(ReadText(dir + "b.dat"), "b");
  EXPECT_EQ(DosRename(dir + "MISSING.DAT", dir + "C.DAT"), 2);
  EXPECT_EQ(DosRename(dir + "A.DAT", dir + "NODIR/C.DAT"), 3);
}

TEST_F(DosFileTest, BadPathsGiveDosErrors) {
  mkdir((dir + "ADIR").c_str(), 0755);
  WriteText(dir + "FILE", "x");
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
  chmod(dir.c_str(), 0755);
  pid_t pid = fork();
  if (pid == 0) {
    if (getuid() == 0 && setuid(65534) != 0) _exit(99);
    DosFile f;
    DosResult r1 = DosOpen(dir + "SECRET.DAT", DosReadDenyNone, f);
    DosResult r2 = DosCreate(dir + "NEW.DAT", f);  // directory not writable for us
    _exit(r1.code * 10 + (r2 == 5 ? 0 : 1));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 50);

  // Names far beyond 64 characters are used whole.
  std::string deep = dir;
  for (int i = 0; i < 6; ++i) {
    deep += "directory-with-a-rather-long-name-number-" + std::to_string(i) + "/";
    mkdir(deep.c_str(), 0755);
  }
  DosFile f;
  ASSERT_EQ(DosCreate(deep + "A-FILE-WITH-A-LONG-NAME-AS-LINUX-ALLOWS.DAT", f), 0);
  DosClose(f);
  EXPECT_TRUE(PathExists(deep + "A-FILE-WITH-A-LONG-NAME-AS-LINUX-ALLOWS.DAT"));
}

TEST_F(DosFileTest, ReplaceFileKeepsPermissionsAndLeavesNothingBeside) {
  const std::string path = dir + "GAME.DAT";
  WriteText(path, "old contents");
  chmod(path.c_str(), 0640);
  // The nodes run as another user: a save by root must not take the file away.
  bool root = getuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(DosReplaceFile(path, "new", 3), 0);
  EXPECT_EQ(ReadText(path), "new");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"GAME.DAT"});
  // A file that did not exist yet is made.
  ASSERT_EQ(DosReplaceFile(dir + "ITEMS.DAT", "", 0), 0);
  EXPECT_TRUE(PathExists(dir + "ITEMS.DAT"));
}

// A save killed before its rename leaves its temporary file; the next save
// of that file removes such leftovers, but never one that a live save holds
// or that may have just been made.
TEST_F(DosFileTest, ReplaceFileRemovesTemporariesOfKilledSaves) {
  const std::string path = dir + "WORLD.DAT";
  WriteText(path, "old");
  const std::string dead = dir + ".WORLD.DAT.aaaaaa", live = dir + ".WORLD.DAT.bbbbbb",
                    young = dir + ".WORLD.DAT.cccccc", other = dir + ".MAP.DAT.dddddd";
  for (const std::string& p : {dead, live, young, other}) WriteText(p, "partial");
  struct timespec old[2] = {{time(nullptr) - 600, 0}, {time(nullptr) - 600, 0}};
  for (const std::string& p : {dead, live, other}) ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), old, 0), 0);
  DosFile held;
  ASSERT_EQ(DosOpen(live, DosReadWriteCompat, held), 0);
  ASSERT_EQ(DosReplaceFile(path, "new", 3), 0);
  EXPECT_EQ(ReadText(path), "new");
  EXPECT_FALSE(PathExists(dead));
  EXPECT_TRUE(PathExists(live));
  EXPECT_TRUE(PathExists(young));
  EXPECT_TRUE(PathExists(other));
  DosClose(held);
}

TEST_F(DosFileTest, FullDiskLeavesTheOldFileIntact) {
  // A file size limit makes writes fail as a full disk would.
  const std::string path = dir + "WORLD.DAT";
  const std::string old(6000, 'o');
  WriteText(path, old);
  pid_t pid = fork();
  if (pid == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    std::string fresh(8000, 'n');
    _exit(DosReplaceFile(path, fresh.data(), fresh.size()) == 101 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadText(path), old);
  EXPECT_EQ(Entries(), std::vector<std::string>{"WORLD.DAT"});
}

TEST_F(DosFileTest, RenameOverWithOwnHandleOfTheTarget) {
  const std::string path = dir + "TRADER.DAT";
  WriteText(path, "old");
  WriteText(dir + "TEMP.DAT", "new");
  DosFile held;
  ASSERT_EQ(DosOpen(path, DosReadDenyWrite, held), 0);
  // Our own handle alone would refuse the swap; passed as held it does not.
  EXPECT_EQ(DosRenameOver(dir + "TEMP.DAT", path), 5);
  {
    Holder other;
    ASSERT_TRUE(other.Start(path, "40"));
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(DosRenameOver(dir + "TEMP.DAT", path, &held), 5);
    EXPECT_EQ(ReadText(path), "old");
  }
  EXPECT_EQ(DosRenameOver(dir + "TEMP.DAT", path, &held), 0);
  EXPECT_EQ(ReadText(path), "new");
  // The held handle still guards the old file and closes cleanly.
  EXPECT_EQ(DosClose(held), 0);
  EXPECT_EQ(Entries(), std::vector<std::string>{"TRADER.DAT"});
}

// The file renamed over another takes its permission bits (and its owner,
// where we may give it), as a whole-file save does: nodes running as another
// user must still open TRADER.DAT after it was replaced.
TEST_F(DosFileTest, RenameOverKeepsTheTargetsPermissionsAndOwner) {
  const std::string path = dir + "TRADER.DAT";
  WriteText(path, "old");
  chmod(path.c_str(), 0660);
  bool root = getuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  }
  WriteText(dir + "TEMP.DAT", "new");
  chmod((dir + "TEMP.DAT").c_str(), 0600);
  ASSERT_EQ(DosRenameOver(dir + "TEMP.DAT", path), 0);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(ReadText(path), "new");
  EXPECT_EQ(st.st_mode & 0777, 0660u);
  if (root) {
    EXPECT_EQ(st.st_uid, 65534u);
  }
}

TEST_F(DosFileTest, FindWithWildcards) {
  for (const char* n : {"NODE1.DAT", "node2.dat", "Node10.Dat", "MAP.DAT", "README", "x.dat.bak"})
    WriteText(dir + n, "");
  mkdir((dir + "NODE3.DAT").c_str(), 0755);  // directories are not listed
  WriteText(dir + ".NODE4.DAT.a1b2c3", "");  // nor hidden (temporary) files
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
    EXPECT_EQ(rc, 18);
    DosFindClose(st);
    EXPECT_EQ(got, c.names);
  }
  DosFindState st;
  std::string name;
  EXPECT_EQ(DosFindFirst(dir + "NODIR/*.*", st, name), 3);
  DosFindClose(st);
}

TEST_F(DosFileTest, SameFileByDeviceAndInode) {
  mkdir((dir + "d").c_str(), 0755);
  WriteText(dir + "d/A.DAT", "a");
  WriteText(dir + "d/B.DAT", "b");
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
