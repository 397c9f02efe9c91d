#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <chrono>
#include <set>
#include <thread>

#include "platform/dosfile.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

// Each test runs in a process of its own, with a lock root of its own: the
// scheme reads VALE_DOSEMU2_ROOT once, at the first file operation.
class NodeLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir();
    root = dir + "locks";
    setenv("VALE_DOSEMU2_ROOT", root.c_str(), 1);
    game = dir + "game/";
    mkdir(game.c_str(), 0755);
    real = game.substr(0, game.size() - 1);
    WriteText(game + "TRADER.DAT", "players");
  }
  void TearDown() override {
    for (Node& n : nodes) Drop(n);
    RemoveTempDir(dir);
  }

  // A lock held the way a dosemu2 instance holds it: the lock directory
  // with a member file under an exclusive flock, and a flock on the
  // directory.
  struct Node {
    int dirFd = -1, memberFd = -1;
    std::string lock, member;
  };
  std::vector<Node> nodes;

  static std::string Key(const std::string& path) {
    std::string k = path;
    for (char& c : k)
      if (c == '/') c = '\\';
    return k;
  }

  void HoldAsNode(const std::string& folder, const std::string& name, bool exclusive = false) {
    Node n;
    mkdir(root.c_str(), 0755);
    mkdir((root + "/" + folder).c_str(), 0775);
    n.lock = root + "/" + folder + "/" + name;
    mkdir(n.lock.c_str(), 0770);
    n.member = n.lock + "/LCK..99999_node01";
    n.memberFd = open(n.member.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(flock(n.memberFd, LOCK_EX), 0);
    n.dirFd = open(n.lock.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(flock(n.dirFd, exclusive ? LOCK_EX : LOCK_SH), 0);
    nodes.push_back(n);
  }

  // A node holding TRADER.DAT open with the given roles (and "open").
  void NodeOpens(std::initializer_list<const char*> roles) {
    const std::string key = Key(real + "/TRADER.DAT");
    for (const char* r : roles) HoldAsNode("dosemu2_sh", key + r);
    HoldAsNode("dosemu2_sh", key);
  }

  static void Drop(Node& n) {
    if (n.memberFd < 0) return;
    unlink(n.member.c_str());
    close(n.memberFd);
    rmdir(n.lock.c_str());
    close(n.dirFd);
    n.memberFd = -1;
  }

  // The roles of TRADER.DAT's key that someone holds now.
  std::set<std::string> TakenRoles() {
    std::set<std::string> taken;
    const std::string key = Key(real + "/TRADER.DAT");
    for (const char* r : {"", ".compat", ".noncompat", ".R", ".W", ".denyR", ".denyW"}) {
      int fd = open((root + "/dosemu2_sh/" + key + r).c_str(), O_RDONLY | O_DIRECTORY);
      if (fd < 0) continue;
      if (flock(fd, LOCK_EX | LOCK_NB) != 0) taken.insert(*r ? r : "open");
      close(fd);
    }
    return taken;
  }

  std::string dir, root, game, real;
};

TEST_F(NodeLockTest, KeysNameTheRealDirectoryAndTheNameOnDisk) {
  ASSERT_EQ(symlink(real.c_str(), (dir + "link").c_str()), 0);
  WriteText(game + "both.dat", "lower");
  WriteText(game + "BOTH.DAT", "upper");
  struct Case {
    std::string name;
    bool created;
    std::string key;
  } cases[] = {
      {game + "TRADER.DAT", false, Key(real + "/TRADER.DAT")},
      {game + "trader.dat", false, Key(real + "/TRADER.DAT")},       // the case on disk
      {dir + "link/Trader.Dat", false, Key(real + "/TRADER.DAT")},   // through a linked directory
      {game + "BOTH.DAT", false, Key(real + "/both.dat")},           // lower case wins
      {game + "NEW.DAT", true, Key(real + "/new.dat")},              // yet to be made
  };
  for (const Case& c : cases) EXPECT_EQ(NodeLockKey(ResolveName(c.name), c.created), c.key) << c.name;
  // Relative names are keyed from the current directory.
  char cwd[4096];
  ASSERT_TRUE(getcwd(cwd, sizeof cwd));
  ASSERT_EQ(chdir((dir + "link").c_str()), 0);
  EXPECT_EQ(NodeLockKey(ResolveName("trader.dat")), Key(real + "/TRADER.DAT"));
  ASSERT_EQ(chdir(cwd), 0);
  // The file a node opens is the one we open.
  DosFile f;
  ASSERT_EQ(DosOpen(game + "BOTH.DAT", DosReadDenyNone, f), 0);
  EXPECT_EQ(f.path, game + "both.dat");
  DosClose(f);
}

TEST_F(NodeLockTest, EachOpenHoldsItsRolesUntilItCloses) {
  struct Case {
    const char* what;
    std::set<std::string> roles;
  } cases[] = {
      {"20", {"open", ".noncompat", ".R", ".denyW"}},
      {"11", {"open", ".noncompat", ".W", ".denyR", ".denyW"}},
      {"02", {"open", ".compat", ".R", ".W"}},
      {"40", {"open", ".noncompat", ".R"}},
      {"41", {"open", ".noncompat", ".W"}},
      {"12", {"open", ".noncompat", ".R", ".W", ".denyR", ".denyW"}},
      {"create", {"open", ".compat", ".R", ".W"}},
  };
  for (const Case& c : cases) {
    DosFile f;
    const std::string what = c.what;
    DosResult rc = what == "create" ? DosCreate(game + "trader.dat", f)
                                    : DosOpen(game + "trader.dat", DosOpenMode(std::stoi(what, nullptr, 16)), f);
    ASSERT_EQ(rc, 0) << c.what;
    EXPECT_EQ(TakenRoles(), c.roles) << c.what;
    DosClose(f);
    EXPECT_TRUE(TakenRoles().empty()) << c.what;
  }
}

// A brief open (a record file read whole) keeps the key's mutex until it
// closes, in place of its roles: a node waits for the mutex and then finds
// the file closed.
TEST_F(NodeLockTest, ABriefOpenHoldsTheMutexUntilItCloses) {
  const std::string mutex = root + "/dosemu2_ex/" + Key(real + "/TRADER.DAT");
  auto mutexTaken = [&] {
    int fd = open(mutex.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return taken;
  };
  for (DosOpenMode mode : {DosReadDenyWrite, DosWriteDenyAll, DosReadWriteCompat, DosReadDenyNone,
                           DosWriteDenyNone, DosReadWriteDenyAll}) {
    DosFile f;
    ASSERT_EQ(DosOpenBrief(game + "trader.dat", mode, f), 0) << int(mode);
    EXPECT_TRUE(TakenRoles().empty()) << int(mode);
    EXPECT_TRUE(mutexTaken()) << int(mode);
    DosClose(f);
    EXPECT_FALSE(mutexTaken()) << int(mode);
  }
}

// The end of a run leaves nothing of it in the root: no lock directory, no
// folder, no staging directory.
TEST_F(NodeLockTest, ARunLeavesNothingInTheRoot) {
  for (const char* mode : {"20", "create"}) {
    const std::string cmd = HolderTool() + " '" + game + "TRADER.DAT' " + mode + " 0 >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    DIR* d = opendir(root.c_str());
    ASSERT_TRUE(d);
    std::vector<std::string> left;
    while (struct dirent* e = readdir(d))
      if (e->d_name[0] != '.') left.push_back(e->d_name);
    closedir(d);
    EXPECT_TRUE(left.empty()) << mode << ": " << (left.empty() ? "" : left[0]);
  }
}

TEST_F(NodeLockTest, NodesKeepUsOutByDosemuRules) {
  struct Case {
    std::initializer_list<const char*> node;  // the node's roles beside "open"
    const char* ours;
    int rc;
  } cases[] = {
      // A compat reader: readers that deny nothing or only writing get in.
      {{".compat", ".R"}, "40", 0},
      {{".compat", ".R"}, "20", 0},
      {{".compat", ".R"}, "02", 0},
      {{".compat", ".R"}, "41", 5},
      {{".compat", ".R"}, "11", 5},
      // A compat writer keeps every sharing mode out, compat comes in.
      {{".compat", ".W"}, "40", 5},
      {{".compat", ".W"}, "02", 0},
      {{".compat", ".W"}, "create", 0},
      // Read, deny write: other readers only.
      {{".noncompat", ".R", ".denyW"}, "20", 0},
      {{".noncompat", ".R", ".denyW"}, "40", 0},
      {{".noncompat", ".R", ".denyW"}, "41", 5},
      {{".noncompat", ".R", ".denyW"}, "02", 5},
      {{".noncompat", ".R", ".denyW"}, "create", 5},
      // Write, deny none: deny-none openers only.
      {{".noncompat", ".W"}, "40", 0},
      {{".noncompat", ".W"}, "41", 0},
      {{".noncompat", ".W"}, "20", 5},
      // Deny all.
      {{".noncompat", ".W", ".denyR", ".denyW"}, "40", 5},
  };
  for (const Case& c : cases) {
    NodeOpens(c.node);
    DosFile f;
    const std::string ours = c.ours;
    DosResult rc = ours == "create" ? DosCreate(game + "TRADER.DAT", f)
                                    : DosOpen(game + "TRADER.DAT", DosOpenMode(std::stoi(ours, nullptr, 16)), f);
    EXPECT_EQ(rc, c.rc) << *c.node.begin() << " " << c.ours;
    if (rc == 5) {
      EXPECT_EQ(rc.why.kind, DosRefusalKind::Share);
    }
    if (rc == 0) DosClose(f);
    // A brief open gets the same verdict.
    if (ours != "create") {
      const DosResult brief = DosOpenBrief(game + "TRADER.DAT", DosOpenMode(std::stoi(ours, nullptr, 16)), f);
      EXPECT_EQ(brief, c.rc) << "brief " << *c.node.begin() << " " << c.ours;
      if (brief == 0) DosClose(f);
    }
    // A refused create never empties the node's file.
    EXPECT_EQ(ReadText(game + "TRADER.DAT"), rc == 0 && ours == "create" ? "" : "players") << c.ours;
    WriteText(game + "TRADER.DAT", "players");
    for (Node& n : nodes) Drop(n);
    nodes.clear();
  }
}

TEST_F(NodeLockTest, AToleratedOpenHoldsOnlyOpen) {
  NodeOpens({".compat", ".R"});
  DosFile f;
  ASSERT_EQ(DosOpen(game + "TRADER.DAT", DosReadDenyNone, f), 0);
  for (Node& n : nodes) Drop(n);
  EXPECT_EQ(TakenRoles(), std::set<std::string>{"open"});
  DosClose(f);
}

TEST_F(NodeLockTest, AFileANodeHasOpenIsNeitherReplacedDeletedNorRenamed) {
  NodeOpens({".noncompat", ".R"});
  EXPECT_EQ(DosReplaceFile(game + "TRADER.DAT", "new", 3), 5);
  EXPECT_EQ(DosDelete(game + "trader.dat"), 5);
  EXPECT_EQ(DosRename(game + "TRADER.DAT", game + "OTHER.DAT"), 5);
  EXPECT_EQ(ReadText(game + "TRADER.DAT"), "players");
  EXPECT_FALSE(PathExists(game + "OTHER.DAT"));
  // Nothing of a refused replacement is left beside the file.
  DIR* d = opendir(game.c_str());
  int entries = 0;
  while (readdir(d)) ++entries;
  closedir(d);
  EXPECT_EQ(entries, 3);
  // Our own handle of the file does not stand in the way of its replacement;
  // the node's does.
  DosFile ours;
  ASSERT_EQ(DosOpen(game + "TRADER.DAT", DosReadDenyNone, ours), 0);
  DosFile tmp;
  ASSERT_EQ(DosCreateTemp(game + "TRADER.DAT", tmp), 0);
  const std::string tmpPath = tmp.path;
  DosClose(tmp);
  EXPECT_EQ(DosRenameOver(tmpPath, game + "TRADER.DAT", &ours), 5);
  for (Node& n : nodes) Drop(n);
  EXPECT_EQ(DosRenameOver(tmpPath, game + "TRADER.DAT", &ours), 0);
  EXPECT_EQ(ReadText(game + "TRADER.DAT"), "");
  DosClose(ours);
  EXPECT_EQ(DosDelete(game + "TRADER.DAT"), 0);
}

TEST_F(NodeLockTest, ABusyMutexIsWaitedForAndDeadLeftoversNeverBlock) {
  const std::string key = Key(real + "/TRADER.DAT");
  // A joiner killed before its rename left a staging directory long ago,
  // another one a moment ago; the first run after them removes the old one.
  mkdir(root.c_str(), 0755);
  const std::string oldStaging = root + "/" + key + ".R.abcdef", newStaging = root + "/" + key + ".R.ghijkl";
  for (const std::string& s : {oldStaging, newStaging}) {
    mkdir(s.c_str(), 0770);
    WriteText(s + "/LCK..99997_dead02", "");
  }
  struct utimbuf old {time(nullptr) - 120, time(nullptr) - 120};
  utime(oldStaging.c_str(), &old);
  HoldAsNode("dosemu2_ex", key, true);
  std::thread release([this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Drop(nodes[0]);
  });
  const auto start = std::chrono::steady_clock::now();
  DosFile f;
  EXPECT_EQ(DosOpen(game + "TRADER.DAT", DosReadDenyWrite, f), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(140));
  release.join();
  DosClose(f);
  EXPECT_FALSE(PathExists(oldStaging));
  EXPECT_TRUE(PathExists(newStaging));

  // Dead nodes: their members are on disk, nothing holds them.
  mkdir((root + "/dosemu2_sh").c_str(), 0775);
  for (const char* role : {"", ".denyR"}) {
    mkdir((root + "/dosemu2_sh/" + key + role).c_str(), 0770);
    WriteText(root + "/dosemu2_sh/" + key + role + "/LCK..99998_dead01", "");
  }
  EXPECT_EQ(DosDelete(game + "TRADER.DAT"), 0);  // "open" is not taken
  WriteText(game + "TRADER.DAT", "players");
  ASSERT_EQ(DosOpen(game + "TRADER.DAT", DosWriteDenyAll, f), 0);
  // Collected by the first joiner of the lock.
  EXPECT_FALSE(PathExists(root + "/dosemu2_sh/" + key + ".denyR/LCK..99998_dead01"));
  DosClose(f);
}

TEST_F(NodeLockTest, AMutexHeldPastTheWaitIsAShareConflict) {
  HoldAsNode("dosemu2_ex", Key(real + "/TRADER.DAT"), true);
  DosFile f;
  const DosResult rc = DosOpen(game + "TRADER.DAT", DosReadDenyNone, f);
  EXPECT_EQ(rc, 5);
  EXPECT_EQ(rc.why.kind, DosRefusalKind::Share);
}

// A run whose lock root cannot be used works on and says so once, after
// the end of the run, on standard error.
TEST_F(NodeLockTest, AnUnusableRootIsWorkedWithoutAndNamedOnce) {
  enum Make { File, OtherOwner, InMissingDir };
  struct Case {
    Make make;
    const char* why;
  } cases[] = {{File, "it is not a directory"},
               {OtherOwner, "it belongs to another user"},
               {InMissingDir, "it cannot be made: No such file or directory"}};
  for (const Case& c : cases) {
    if (c.make == OtherOwner && geteuid() != 0) continue;  // chown needs root
    RemoveTempDir(dir);
    SetUp();
    if (c.make == OtherOwner) {
      mkdir(root.c_str(), 0755);
      ASSERT_EQ(chown(root.c_str(), 65534, 65534), 0);
    } else if (c.make == File) {
      WriteText(root, "");
    } else {
      root = dir + "missing/locks";
      setenv("VALE_DOSEMU2_ROOT", root.c_str(), 1);
    }
    const std::string err = dir + "stderr";
    const std::string cmd = HolderTool() + " '" + game + "TRADER.DAT' 11 0 2>'" + err + "'";
    FILE* p = popen(cmd.c_str(), "r");
    char line[64] = {};
    ASSERT_TRUE(fgets(line, sizeof line, p));
    EXPECT_STREQ(line, "HELD\n");
    EXPECT_EQ(pclose(p), 0);
    // One notice, in lines that fit the terminal.
    std::string text = ReadText(err);
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
      EXPECT_LE(nl - at, 78u) << text;
      if (nl + 1 < text.size()) text[nl] = ' ';
    }
    EXPECT_EQ(text, "Note: dosemu2's file locks in " + root + " could not be used (" + c.why +
                        "), so this run did not keep the game's nodes under dosemu2 out of the files it "
                        "opened. Run it as the user the nodes run as, or while no node is running.\n");
  }
}

// A run that ends with a file still open (a halt) leaves nothing either.
TEST_F(NodeLockTest, ARunEndingWithAFileOpenLeavesNothingInTheRoot) {
  pid_t pid = fork();
  if (pid == 0) {
    DosFile f;
    if (DosOpen(game + "TRADER.DAT", DosReadDenyWrite, f) != 0) _exit(2);
    std::exit(0);  // as Halt ends a run, the file still open
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  DIR* d = opendir(root.c_str());
  ASSERT_TRUE(d);
  std::vector<std::string> left;
  while (struct dirent* e = readdir(d))
    if (e->d_name[0] != '.') left.push_back(e->d_name);
  closedir(d);
  EXPECT_TRUE(left.empty()) << left.size() << " left, such as " << (left.empty() ? "" : left[0]);
}

// "none" asks for no part in the scheme: nothing is made, nothing is said.
TEST_F(NodeLockTest, NoneTakesNoPartAndSaysNothing) {
  setenv("VALE_DOSEMU2_ROOT", "none", 1);
  const std::string err = dir + "stderr";
  const std::string cmd = HolderTool() + " '" + game + "TRADER.DAT' 11 0 >/dev/null 2>'" + err + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(ReadText(err), "");
  EXPECT_FALSE(PathExists(root));
  EXPECT_FALSE(PathExists(dir + "none"));
}

TEST_F(NodeLockTest, AChildProgramKeepsNoLock) {
  // A node joining .denyW at this moment: its member keeps the directory,
  // so only the flocks tell whether it is taken.
  const std::string lock = root + "/dosemu2_sh/" + Key(real + "/TRADER.DAT") + ".denyW";
  mkdir(root.c_str(), 0755);
  mkdir((root + "/dosemu2_sh").c_str(), 0775);
  mkdir(lock.c_str(), 0770);
  int member = open((lock + "/LCK..99996_join01").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_EQ(flock(member, LOCK_EX), 0);
  DosFile f;
  ASSERT_EQ(DosOpen(game + "TRADER.DAT", DosWriteDenyAll, f), 0);
  int execed[2];
  ASSERT_EQ(pipe2(execed, O_CLOEXEC), 0);
  pid_t pid = fork();
  if (pid == 0) {
    execl("/bin/sleep", "sleep", "1", (char*)nullptr);
    _exit(127);
  }
  close(execed[1]);
  char c;
  EXPECT_EQ(read(execed[0], &c, 1), 0);  // the child has run exec
  close(execed[0]);
  DosClose(f);
  EXPECT_TRUE(TakenRoles().empty());
  close(member);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace
