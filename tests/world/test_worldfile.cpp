/*
 * Checks the byte layout of the world record and how LoadWorld and SaveWorld treat WORLD.DAT when
 * it is whole, missing, short, held, forbidden or interrupted mid-save. Most tests put seeded
 * random bytes on disk, load or save through the fixture's `world`, and compare raw bytes. Calls
 * expected to end the program go through RunChild, so the test can inspect the exit code and the
 * error text. The last test runs this same binary again under strace, with the disabled test as
 * the save to be interrupted.
 */
#include "world/worldfile.h"

#include <chrono>
#include <cstring>

#include "text/text.h"
#include "tests/world/world_support.h"

using namespace worldtest;

namespace {

// Copies the record's raw memory, so a comparison also covers bytes that no named field exposes.
Bytes WorldBytes(const WorldRecord& w) {
  const auto* p = reinterpret_cast<const uint8_t*>(&w);
  return Bytes(p, p + WorldRecordSize);
}

Bytes FreshWorldBytes() {
  WorldRecord w;
  FillFreshWorld(w);
  return WorldBytes(w);
}

// Adds a seeded world file, a directory listing and a scratch record to the game directory tests.
// MakeWorld returns the bytes it wrote, which are the reference for later comparisons.
class WorldFileTest : public GameDirTest {
 protected:
  Bytes MakeWorld(size_t size = WorldRecordSize, unsigned seed = 1) {
    Bytes b = RandomBytes(size, seed);
    WriteBytes(Path("WORLD.DAT"), b);
    return b;
  }
  // Only the world file, no temporary file left beside it.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // Directory iteration has no fixed order; sorting makes the list comparable with an expected
    // one.
    std::sort(names.begin(), names.end());
    return names;
  }
  WorldRecord world{};
};

// Pins the file offsets, which existing world files depend on. The map numbers start at 61, after
// the title's length byte and 60 characters, and take two bytes each: block 81 is at 61 + 80 * 2 =
// 221. The hidden flags start at 4235 with one byte each, so block 81 is at 4235 + 80 = 4315.
TEST(WorldLayout, BlockOffsets) {
  WorldRecord w;
  auto at = [&](const void* p) { return reinterpret_cast<const uint8_t*>(p) - reinterpret_cast<const uint8_t*>(&w); };
  struct Case { int block; long map, hidden; };
  for (const Case c : {Case{1, 61, 4235}, Case{81, 221, 4315}, Case{1600, 3259, 5834}}) {
    EXPECT_EQ(at(&w.blockMap[c.block - 1]), c.map) << c.block;
    EXPECT_EQ(at(&w.hidden[c.block - 1]), c.hidden) << c.block;
  }
}

TEST(WorldFresh, TitleAndZeros) {
  const Bytes b = FreshWorldBytes();
  ASSERT_EQ(b.size(), 6231u);
  // The title is stored as a length byte followed by its characters: 40 here, with the text in
  // bytes 1 to 40 and zeros from 41 on.
  EXPECT_EQ(b[0], 40);
  const std::string title(b.begin() + 1, b.begin() + 41);
  EXPECT_EQ(title, "VALE II:  Far Reach, by Ewan K. Tolkmann");
  EXPECT_TRUE(std::all_of(b.begin() + 41, b.end(), [](uint8_t c) { return c == 0; }));
}

TEST(WorldFields, TitleLengthAboveMaximumIsClamped) {
  WorldRecord w;
  std::memset(&w, 'v', sizeof w);
  // The length byte can claim 255, but the field has room for 60 characters; reading on would run
  // into the map numbers.
  w.title.length = 255;
  EXPECT_EQ(w.title.get(), std::string(60, 'v'));
}

TEST_F(WorldFileTest, ConfigProgramCreatesFreshWorld) {
  // A nonzero fill shows up any byte that LoadWorld fails to set.
  std::memset(&world, 0x55, sizeof world);
  EXPECT_TRUE(LoadWorld(world, missing));
  EXPECT_EQ(ReadBytes(Path("WORLD.DAT")), FreshWorldBytes());
  EXPECT_EQ(WorldBytes(world), FreshWorldBytes());
}

TEST_F(WorldFileTest, ModuleInstallerReportsMissingWorld) {
  UseCurrentDirectory();
  const ChildResult r = RunChild([this] {
    std::memset(&world, 0x55, sizeof world);
    const bool loaded = LoadWorld(world, missing);
    Bytes untouched(WorldRecordSize, 0x55);
    // The exit code carries the verdict out of the child: 10 if a missing world was reported as
    // loaded, 11 if the record was altered, 0 if it was refused and left untouched.
    Halt(loaded ? 10 : WorldBytes(world) == untouched ? 0 : 11);
  });
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, "  ERROR:  No WORLD.DAT file in this dir.  Re unzip VALE2!\n");
  EXPECT_EQ(Files(), std::vector<std::string>{});
}

TEST_F(WorldFileTest, LoadSaveRoundTripKeepsEveryByte) {
  for (MissingFile kind : {MissingFile::Create, MissingFile::Report}) {
    if (kind == MissingFile::Report) UseCurrentDirectory();
    // The seed depends on the round, so a file left over from the first round cannot pass for the
    // second.
    const Bytes original = MakeWorld(WorldRecordSize, unsigned(kind) + 3);
    ASSERT_TRUE(LoadWorld(world, missing));
    EXPECT_EQ(WorldBytes(world), original);
    SaveWorld(world);
    EXPECT_EQ(ReadBytes(Path("WORLD.DAT")), original);
  }
}

TEST_F(WorldFileTest, SavingALongerFileLeavesOneRecord) {
  // The file is 6231 + 777 = 7008 bytes; loading accepts the surplus, and saving drops it.
  const Bytes original = MakeWorld(WorldRecordSize + 777);
  ASSERT_TRUE(LoadWorld(world, missing));
  world.blockMap[1599].set(12);
  world.hidden[1599] = 1;
  SaveWorld(world);
  const Bytes after = ReadBytes(Path("WORLD.DAT"));
  ASSERT_EQ(after.size(), 6231u);
  Bytes expected(original.begin(), original.begin() + WorldRecordSize);
  // Block 1600's number is at 61 + 2 * 1599 = 3259, low byte first, so 12 is stored as 12, 0. Its
  // hidden flag is at 4235 + 1599 = 5834.
  expected[3259] = 12;
  expected[3260] = 0;
  expected[5834] = 1;
  EXPECT_EQ(after, expected);
  EXPECT_EQ(Files(), std::vector<std::string>{"WORLD.DAT"});
}

// Files shorter than the record are read errors: the run-time error report,
// the file left alone, no fresh world written over it.
TEST_F(WorldFileTest, ShortWorldFileIsARunTimeError) {
  // Covers an empty file, a partial one and the boundary case of 6,230 bytes, one short of a
  // record.
  for (size_t size : {size_t(0), size_t(100), size_t(WorldRecordSize - 1)}) {
    const Bytes original = MakeWorld(size);
    const ChildResult r = RunChild([this] { LoadWorld(world, missing); });
    EXPECT_EQ(r.exitCode, 100) << size;
    EXPECT_NE(r.err.find("Runtime error 100"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("WORLD.DAT is " + FormatCommas(int32_t(size)) + " bytes, shorter than one record (6,231 bytes)"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadBytes(Path("WORLD.DAT")), original);
  }
}

TEST_F(WorldFileTest, DirectoryInPlaceOfWorldFile) {
  std::filesystem::create_directory(Path("WORLD.DAT"));
  for (int op = 0; op < 2; ++op) {
    const ChildResult r = RunChild([this, op] {
      if (op == 0) LoadWorld(world, missing);
      FillFreshWorld(world);
      SaveWorld(world);
    });
    EXPECT_NE(r.exitCode, 0) << op;
    EXPECT_NE(r.err.find("Runtime error "), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(Path("WORLD.DAT")));
  }
}

TEST_F(WorldFileTest, SaveKeepsPermissionBits) {
  MakeWorld();
  // A save puts a new file in place of the old one, so the mode has to be carried over. 0640 is
  // chosen to show whether that happened.
  chmod(Path("WORLD.DAT").c_str(), 0640);
  ASSERT_TRUE(LoadWorld(world, missing));
  SaveWorld(world);
  struct stat st;
  ASSERT_EQ(stat(Path("WORLD.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(WorldFileTest, SaveWaitsForANodeReadingTheFile) {
  MakeWorld();
  Holder node(Path("WORLD.DAT"), DosReadDenyNone, 1500);
  ASSERT_EQ(node.openResult, 0);
  FillFreshWorld(world);
  world.blockMap[0].set(3);
  const auto start = std::chrono::steady_clock::now();
  SaveWorld(world);
  // The hold lasts 1500 ms but began before the clock was started, hence the lower bound of 1000.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(ReadBytes(Path("WORLD.DAT")), WorldBytes(world));
}

TEST_F(WorldFileTest, SaveGivesUpAfterTenSeconds) {
  const Bytes original = MakeWorld();
  // A hold of 60 seconds outlasts the retry, so the save has to end with error 5 and leave the old
  // world in place.
  Holder node(Path("WORLD.DAT"), DosReadDenyNone, 60000);
  ASSERT_EQ(node.openResult, 0);
  const ChildResult r = RunChild([this] {
    FillFreshWorld(world);
    SaveWorld(world);
  });
  EXPECT_EQ(r.exitCode, 5);
  EXPECT_NE(r.err.find("Runtime error 5"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(Path("WORLD.DAT")), original);
  EXPECT_EQ(Files(), std::vector<std::string>{"WORLD.DAT"});
}

// A world file held exclusively (another editor saving it) is there: it is
// waited for and read, never taken for missing and replaced by a fresh one.
TEST_F(WorldFileTest, HeldWorldIsNotTakenForMissing) {
  for (MissingFile kind : {MissingFile::Create, MissingFile::Report}) {
    if (kind == MissingFile::Report) UseCurrentDirectory();
    const Bytes original = MakeWorld(WorldRecordSize, unsigned(kind) + 20);
    // Denying all access makes even opening for reading fail, which must not be mistaken for a
    // missing file.
    Holder other(Path("WORLD.DAT"), DosWriteDenyAll, 1500);
    ASSERT_EQ(other.openResult, 0);
    ASSERT_TRUE(LoadWorld(world, missing));
    EXPECT_EQ(WorldBytes(world), original);
    EXPECT_EQ(ReadBytes(Path("WORLD.DAT")), original);
  }
}

TEST_F(WorldFileTest, NoPermissionIsReportedNotCrashed) {
  // Permission bits do not stop root, so the test needs an unprivileged user to mean anything.
  if (RerunUnprivileged()) return;
  const Bytes original = MakeWorld();
  chmod(Path("WORLD.DAT").c_str(), 0);
  const ChildResult load = RunChild([this] { LoadWorld(world, missing); });
  EXPECT_EQ(load.exitCode, 5);
  // The file is made accessible again so that the directory is the only obstacle to the save.
  chmod(Path("WORLD.DAT").c_str(), 0600);
  chmod(dir.c_str(), 0500);  // the directory takes no new file
  const ChildResult save = RunChild([this] {
    FillFreshWorld(world);
    SaveWorld(world);
  });
  chmod(dir.c_str(), 0700);
  EXPECT_NE(save.exitCode, 0);
  EXPECT_NE(save.err.find("Runtime error "), std::string::npos) << save.err;
  EXPECT_EQ(ReadBytes(Path("WORLD.DAT")), original);
}

// The save run by the crash test below: a world of its own bytes into the
// directory named by VALE_WORLD_SAVE_DIR.
TEST(WorldSaveChild, DISABLED_SaveDistinctWorld) {
  const char* target = std::getenv("VALE_WORLD_SAVE_DIR");
  ASSERT_NE(target, nullptr);
  GameDir = std::string(target) + "/";
  // Seed 99 must match the one used for `newWorld` in the crash test, which recognizes a completed
  // save by these bytes.
  const Bytes b = RandomBytes(WorldRecordSize, 99);
  WorldRecord world;
  std::memcpy(&world, b.data(), b.size());
  SaveWorld(world);
}

// Kills the save at each of its system calls in turn, or fails them as a
// full disk would, and checks that WORLD.DAT is always the old world or the
// new one, whole; a failed save says so and leaves no file beside it.
TEST_F(WorldFileTest, SaveSurvivesCrashAndFullDiskAtEveryStep) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // Leak detection is turned off because LeakSanitizer does not work under ptrace, which strace
  // uses.
  const std::string child = "ASAN_OPTIONS=detect_leaks=0 VALE_WORLD_SAVE_DIR='" + dir + "' strace -f -qq ";
  const std::string run = " '" + self + "' --gtest_also_run_disabled_tests --gtest_filter=WorldSaveChild.* >/dev/null 2>&1";
  const std::string log = BesideDir(".strace");
  const Bytes newWorld = RandomBytes(WorldRecordSize, 99);
  struct Injection { const char* syscalls; const char* action; bool kill; };
  const Injection injections[] = {
      {"write", "signal=KILL", true},
      {"fsync,fdatasync", "signal=KILL", true},
      {"rename,renameat,renameat2", "signal=KILL", true},
      {"fchmod,fchmodat,chmod", "signal=KILL", true},
      {"write", "error=ENOSPC", false},
      {"fsync,fdatasync", "error=EIO", false},
  };
  int savesStopped = 0, savesFailed = 0;
  for (const Injection& inj : injections) {
    // How many such calls one whole run makes.
    MakeWorld();
    // A run without injection counts the calls and proves that the child can save at all.
    ASSERT_EQ(std::system((child + "-o '" + log + "' -e trace=" + inj.syscalls + run).c_str()), 0);
    ASSERT_EQ(ReadBytes(Path("WORLD.DAT")), newWorld);
    int calls = 0;
    {
      std::ifstream in(log);
      // Counts one line per call: "resumed" lines are the second half of a call already counted,
      // and "+++" and "---" lines report exits and signals.
      for (std::string line; std::getline(in, line);)
        if (line.find("resumed>") == std::string::npos && line.find("+++") == std::string::npos &&
            line.find("---") == std::string::npos)
          ++calls;
    }
    std::remove(log.c_str());
    // Each round hits one call: with three calls counted, when=1, 2 and 3 are tried. The count
    // covers the whole process, so some hits fall outside the save itself.
    for (int n = 1; n <= calls; ++n) {
      // Seeds above 1000 keep the old world different from the new one made with seed 99.
      const Bytes old = MakeWorld(WorldRecordSize, unsigned(n) + 1000);
      const std::string cmd = child + "-o /dev/null -e inject=" + inj.syscalls + ":" + inj.action +
                              ":when=" + std::to_string(n) + run;
      const int status = std::system(cmd.c_str());
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      const Bytes after = ReadBytes(Path("WORLD.DAT"));
      const bool isOld = after == old, isNew = after == newWorld;
      const std::string where = std::string(inj.syscalls) + " " + inj.action + " at call " + std::to_string(n);
      EXPECT_TRUE(isOld || isNew) << where << ": " << after.size() << " bytes";
      // After a kill either world is acceptable, and only the rounds that kept the old one are
      // counted. After an injected error the exit code must agree with the disk: 0 exactly when
      // the new world is there.
      if (inj.kill) {
        if (isOld) ++savesStopped;
      } else {
        EXPECT_EQ(code == 0, isNew) << where << ": exit " << code;
        if (code != 0) {
          ++savesFailed;
          EXPECT_EQ(Files(), std::vector<std::string>{"WORLD.DAT"}) << where;
        }
      }
      // A killed save cannot clean up after itself, so leftovers are removed before the next round
      // lists the directory.
      for (const std::string& name : Files())
        if (name != "WORLD.DAT") std::filesystem::remove_all(Path(name));
    }
  }
  // Without these two checks the test would pass even if no injection had ever reached the save.
  EXPECT_GT(savesStopped, 0);
  EXPECT_GT(savesFailed, 0);
}

}  // namespace
