#include "world/mapscreen.h"

#include <chrono>
#include <cstring>

#include "tests/world/world_support.h"

using namespace worldtest;

namespace {

const uint8_t* RecordBytes(const MapScreen& s) { return reinterpret_cast<const uint8_t*>(&s); }

Bytes ScreenBytes(const MapScreen& s) { return Bytes(RecordBytes(s), RecordBytes(s) + MapScreenSize); }

Bytes RecordOf(const Bytes& file, int n) {
  return Bytes(file.begin() + (n - 1) * MapScreenSize, file.begin() + n * MapScreenSize);
}

class MapScreenTest : public GameDirTest {
 protected:
  // A MAP.DAT of `records` records of random bytes.
  Bytes MakeMap(int records, unsigned seed = 1, size_t extra = 0) {
    Bytes b = RandomBytes(size_t(records) * MapScreenSize + extra, seed);
    WriteBytes(Path("MAP.DAT"), b);
    return b;
  }
  MapScreen screen{};
};

// Places of array elements inside the record, the positions the game uses.
TEST(MapScreenLayout, ElementOffsets) {
  MapScreen s;
  auto at = [&](const void* p) { return reinterpret_cast<const uint8_t*>(p) - RecordBytes(s); };
  struct CellCase { int x, y; long offset; };
  for (const CellCase c : {CellCase{1, 1, 31}, CellCase{1, 2, 37}, CellCase{2, 1, 151}, CellCase{80, 20, 9625}}) {
    EXPECT_EQ(at(&s.cells[c.x - 1][c.y - 1]), c.offset) << c.x << "," << c.y;
  }
  EXPECT_EQ(at(&s.cells[79][19].terrain), 9630);  // last byte before hot spot 1
  for (int i = 1; i <= 10; ++i) EXPECT_EQ(at(&s.hotSpots[i - 1]), 9631 + (i - 1) * 132);
}

TEST(MapScreenBlank, NameAndCells) {
  struct Case { int16_t block; const char* name; };
  for (const Case c : {Case{1, "Screen 1"}, Case{7, "Screen 7"}, Case{999, "Screen 999"}, Case{1234, "Screen 1,234"},
                       Case{1600, "Screen 1,600"}}) {
    MapScreen s;
    std::memset(&s, 0xAB, sizeof s);
    FillBlankScreen(s, c.block);
    EXPECT_EQ(s.name.get(), c.name);
    // Everything else is the zero record with the shade block in every cell.
    MapScreen expected;
    std::memset(&expected, 0, sizeof expected);
    expected.name.set(c.name);
    for (auto& column : expected.cells)
      for (MapCell& cell : column) {
        cell.foreground = 3;
        cell.character = 176;
      }
    EXPECT_EQ(ScreenBytes(s), ScreenBytes(expected)) << c.block;
  }
}

TEST(MapScreenFields, LengthBytesAboveMaximumAreClamped) {
  MapScreen s;
  std::memset(&s, 'x', sizeof s);
  s.name.length = 255;
  s.hotSpots[9].refName.length = 13;
  s.hotSpots[9].refFile.length = 200;
  s.refFile.length = 255;
  s.refName.length = 12;
  EXPECT_EQ(s.name.get(), std::string(30, 'x'));
  EXPECT_EQ(s.hotSpots[9].refName.get(), std::string(12, 'x'));
  EXPECT_EQ(s.hotSpots[9].refFile.get(), std::string(12, 'x'));
  EXPECT_EQ(s.refFile.get(), std::string(12, 'x'));
  EXPECT_EQ(s.refName.get(), std::string(12, 'x'));
}

// Reading a record and writing it back changes no byte of the file, the
// reserved bytes and the bytes after each text's length included.
TEST_F(MapScreenTest, ReadWriteRoundTripKeepsEveryByte) {
  const Bytes original = MakeMap(3, 7);
  for (int16_t n : {1, 2, 3}) {
    ReadMapScreen(n, screen);
    EXPECT_EQ(ScreenBytes(screen), RecordOf(original, n));
    WriteMapScreen(n, screen);
    EXPECT_EQ(ReadBytes(Path("MAP.DAT")), original) << n;
  }
  // A record moved to another place lands there and nowhere else.
  ReadMapScreen(3, screen);
  WriteMapScreen(1, screen);
  const Bytes after = ReadBytes(Path("MAP.DAT"));
  EXPECT_EQ(RecordOf(after, 1), RecordOf(original, 3));
  EXPECT_EQ(RecordOf(after, 2), RecordOf(original, 2));
  EXPECT_EQ(RecordOf(after, 3), RecordOf(original, 3));
}

TEST_F(MapScreenTest, ReadFromNamedFileAndDamagedLengths) {
  Bytes module = RandomBytes(2 * MapScreenSize, 11);
  module[MapScreenSize + 0] = 255;      // name length of record 2
  module[MapScreenSize + 10955] = 255;  // refFile length
  WriteBytes(Path("TOWER.dat"), module);
  ReadMapScreenFrom("TOWER.dat", 2, screen);
  EXPECT_EQ(ScreenBytes(screen), RecordOf(module, 2));
  EXPECT_EQ(screen.name.get().size(), 30u);
  EXPECT_EQ(screen.refFile.get().size(), 12u);
  // Written back, the damaged length byte is carried as it was.
  MakeMap(1);
  WriteMapScreen(1, screen);
  EXPECT_EQ(ReadBytes(Path("MAP.DAT")), RecordOf(module, 2));
}

TEST_F(MapScreenTest, AppendToThirtySevenRecordsGivesThirtyEight) {
  const Bytes original = MakeMap(37, 3);
  FillBlankScreen(screen, 5);
  MapRecordLimit = 1601;
  EXPECT_EQ(AppendMapScreen(screen, missing), 38);
  EXPECT_EQ(MapRecordLimit, 38);
  const Bytes after = ReadBytes(Path("MAP.DAT"));
  ASSERT_EQ(after.size(), size_t(38) * MapScreenSize);
  EXPECT_TRUE(std::equal(original.begin(), original.end(), after.begin()));
  EXPECT_EQ(RecordOf(after, 38), ScreenBytes(screen));
  EXPECT_EQ(MapRecordCount(Path("MAP.DAT")), 38);
}

// Records are counted whole: a cut record at the end is overwritten by the
// appended one and the file becomes whole again.
TEST_F(MapScreenTest, AppendAfterCutRecordCountsWholeRecords) {
  const Bytes original = MakeMap(2, 4, 500);
  EXPECT_EQ(MapRecordCount(Path("MAP.DAT")), 2);
  FillBlankScreen(screen, 9);
  EXPECT_EQ(AppendMapScreen(screen, missing), 3);
  const Bytes after = ReadBytes(Path("MAP.DAT"));
  ASSERT_EQ(after.size(), size_t(3) * MapScreenSize);
  EXPECT_TRUE(std::equal(original.begin(), original.begin() + 2 * MapScreenSize, after.begin()));
}

// Record numbers are 16-bit: the file takes screens up to record 32767, and
// an append past it stops with the write error instead of handing out a
// negative record number. (Sparse files keep this cheap.)
TEST_F(MapScreenTest, AppendStopsAtTheLastRecordNumber) {
  for (const int records : {32766, 32767}) {
    const std::string path = Path("MAP.DAT");
    std::filesystem::remove(path);
    WriteBytes(path, {});
    std::filesystem::resize_file(path, uintmax_t(records) * MapScreenSize);
    ASSERT_EQ(MapRecordCount(path), records);
    const ChildResult r = RunChild([this] { Halt(AppendMapScreen(screen, missing) == 32767 ? 0 : 2); });
    if (records == 32766) {
      EXPECT_EQ(r.exitCode, 0) << r.out;
      EXPECT_EQ(std::filesystem::file_size(path), uintmax_t(32767) * MapScreenSize);
    } else {
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.out, "An error occurred writing the map file!\nHalting!!!\n");
      EXPECT_EQ(std::filesystem::file_size(path), uintmax_t(records) * MapScreenSize);
    }
  }
}

TEST_F(MapScreenTest, ConfigProgramCreatesMissingMapFile) {
  MapRecordLimit = 1601;
  EXPECT_EQ(CreateMapScreen(1600), 1);
  EXPECT_EQ(MapRecordLimit, 1);
  const Bytes after = ReadBytes(Path("MAP.DAT"));
  MapScreen blank;
  FillBlankScreen(blank, 1600);
  EXPECT_EQ(after, ScreenBytes(blank));
  EXPECT_EQ(CreateMapScreen(2), 2);
  EXPECT_EQ(MapRecordLimit, 2);
}

TEST_F(MapScreenTest, ModuleInstallerAppendsWithoutTouchingTheLimit) {
  MakeMap(4);
  UseCurrentDirectory();
  MapRecordLimit = 1601;
  FillBlankScreen(screen, 3);
  EXPECT_EQ(AppendMapScreen(screen, missing), 5);
  EXPECT_EQ(MapRecordLimit, 1601);
  EXPECT_EQ(MapRecordCount("MAP.DAT"), 5);
}

TEST_F(MapScreenTest, ModuleInstallerStopsWhenMapFileIsMissing) {
  UseCurrentDirectory();
  const ChildResult r = RunChild([this] { AppendMapScreen(screen, missing); });
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.out, "MAP.DAT not found!\nHalting!\n");
  EXPECT_FALSE(std::filesystem::exists(Path("MAP.DAT")));
}

// A directory in the place of MAP.DAT: no crash, nothing created or
// written anywhere.
TEST_F(MapScreenTest, DirectoryInPlaceOfMapFile) {
  std::filesystem::create_directory(Path("MAP.DAT"));
  for (MissingFile kind : {MissingFile::Create, MissingFile::Report}) {
    if (kind == MissingFile::Report) UseCurrentDirectory();
    const ChildResult r = RunChild([this] { AppendMapScreen(screen, missing); });
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(std::filesystem::is_directory(Path("MAP.DAT")));
    EXPECT_TRUE(std::filesystem::is_empty(Path("MAP.DAT")));
  }
  EXPECT_EQ(MapRecordCount(Path("MAP.DAT")), -1);
}

// A record that is not there ends in the CheckFileError report: the message
// on the screen, the line in ERROR.LOG, exit code 0.
TEST_F(MapScreenTest, ReadOfMissingRecordEndsInErrorReport) {
  MakeMap(2, 1, 100);
  WriteBytes(Path("TOWER.dat"), RandomBytes(MapScreenSize, 2));
  struct Case { const char* file; int16_t n; const char* logged; };
  const Case cases[] = {
      {"MAP.DAT", 0, "  ERROR 100 with file MAP.DAT Disk read error"},
      {"MAP.DAT", -5, "  ERROR 100 with file MAP.DAT Disk read error"},
      {"MAP.DAT", 3, "  ERROR 100 with file MAP.DAT Disk read error"},  // only a cut record there
      {"MAP.DAT", 200, "  ERROR 100 with file MAP.DAT Disk read error"},
      {"TOWER.dat", 2, "  ERROR 100 with file TOWER.dat Disk read error"},
      {"NOSUCH.dat", 1, "  ERROR 2 with file NOSUCH.dat File not found"},
  };
  for (const Case& c : cases) {
    std::remove("ERROR.LOG");
    const std::string file = c.file;
    const int16_t n = c.n;
    const ChildResult r = RunChild([&] {
      if (file == "MAP.DAT") ReadMapScreen(n, screen);
      else ReadMapScreenFrom(file, n, screen);
    });
    EXPECT_EQ(r.exitCode, 1) << c.file << " " << c.n;  // CheckFileError ends a failed run with 1
    EXPECT_NE(r.out.find(c.logged), std::string::npos) << r.out;
    const std::string log = ReadText("ERROR.LOG");
    EXPECT_NE(log.find(std::string(c.logged) + "\r\n"), std::string::npos) << log;
  }
}

TEST_F(MapScreenTest, ReadRidesOutAShortHoldWithinTheWindow) {
  const Bytes original = MakeMap(2, 5);
  // A writer holding the map file for one second; the reader's window is 3 s.
  Holder node(Path("MAP.DAT"), DosWriteDenyAll, 1000);
  ASSERT_EQ(node.openResult, 0);
  ReadMapScreen(2, screen);
  EXPECT_EQ(ScreenBytes(screen), RecordOf(original, 2));
}

TEST_F(MapScreenTest, WriteWaitsForANodeReadingTheFile) {
  const Bytes original = MakeMap(3, 6);
  Holder node(Path("MAP.DAT"), DosReadDenyWrite, 1500);
  ASSERT_EQ(node.openResult, 0);
  FillBlankScreen(screen, 2);
  const auto start = std::chrono::steady_clock::now();
  WriteMapScreen(2, screen);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  const Bytes after = ReadBytes(Path("MAP.DAT"));
  EXPECT_EQ(RecordOf(after, 2), ScreenBytes(screen));
  EXPECT_EQ(RecordOf(after, 1), RecordOf(original, 1));
  EXPECT_EQ(RecordOf(after, 3), RecordOf(original, 3));
}

TEST_F(MapScreenTest, AppendWaitsForANodeReadingTheFile) {
  MakeMap(3, 6);
  Holder node(Path("MAP.DAT"), DosReadDenyWrite, 1500);
  ASSERT_EQ(node.openResult, 0);
  FillBlankScreen(screen, 2);
  EXPECT_EQ(AppendMapScreen(screen, missing), 4);
}

// Held for longer than the ten seconds of the retry: the run-time error
// report with code 5, and the file as it was.
TEST_F(MapScreenTest, WriteAndAppendGiveUpAfterTenSeconds) {
  const Bytes original = MakeMap(3, 8);
  Holder node(Path("MAP.DAT"), DosReadDenyNone, 60000);
  ASSERT_EQ(node.openResult, 0);
  for (int op = 0; op < 2; ++op) {
    const ChildResult r = RunChild([this, op] {
      FillBlankScreen(screen, 1);
      if (op == 0) WriteMapScreen(1, screen);
      else AppendMapScreen(screen, missing);
    });
    EXPECT_EQ(r.exitCode, 5) << op;
    EXPECT_NE(r.err.find("Runtime error 5"), std::string::npos) << r.err;
    EXPECT_EQ(ReadBytes(Path("MAP.DAT")), original);
  }
}

TEST_F(MapScreenTest, WriteFailuresAreRunTimeErrors) {
  struct Case { int16_t n; bool mapExists; int code; };
  for (const Case c : {Case{0, true, 201}, Case{-1, true, 201}, Case{1, false, 2}}) {
    std::filesystem::remove(Path("MAP.DAT"));
    Bytes original;
    if (c.mapExists) original = MakeMap(2, 9);
    const int16_t n = c.n;
    const ChildResult r = RunChild([this, n] { WriteMapScreen(n, screen); });
    EXPECT_EQ(r.exitCode, c.code) << c.n;
    EXPECT_NE(r.err.find("Runtime error " + std::to_string(c.code)), std::string::npos) << r.err;
    EXPECT_EQ(std::filesystem::exists(Path("MAP.DAT")), c.mapExists);
    if (c.mapExists) {
      EXPECT_EQ(ReadBytes(Path("MAP.DAT")), original);
    }
  }
}

// V2CFG's create step on a MAP.DAT that another process holds exclusively:
// the file is there, so it is appended to once free, never created anew.
TEST_F(MapScreenTest, HeldMapFileIsNotCreatedAnew) {
  const Bytes original = MakeMap(5, 10);
  Holder node(Path("MAP.DAT"), DosWriteDenyAll, 1500);
  ASSERT_EQ(node.openResult, 0);
  FillBlankScreen(screen, 4);
  EXPECT_EQ(AppendMapScreen(screen, missing), 6);
  const Bytes after = ReadBytes(Path("MAP.DAT"));
  ASSERT_EQ(after.size(), size_t(6) * MapScreenSize);
  EXPECT_TRUE(std::equal(original.begin(), original.end(), after.begin()));
}

TEST_F(MapScreenTest, NoPermissionIsReportedNotCrashed) {
  if (RerunUnprivileged()) return;
  const Bytes original = MakeMap(2, 12);
  chmod(Path("MAP.DAT").c_str(), 0);
  const ChildResult read = RunChild([this] { ReadMapScreen(1, screen); });
  EXPECT_EQ(read.exitCode, 1);
  EXPECT_NE(read.out.find("  ERROR 5 with file MAP.DAT"), std::string::npos) << read.out;
  const ChildResult write = RunChild([this] { WriteMapScreen(1, screen); });
  EXPECT_EQ(write.exitCode, 5);
  chmod(Path("MAP.DAT").c_str(), 0600);
  EXPECT_EQ(ReadBytes(Path("MAP.DAT")), original);
}

// The map operation run by the full-disk test below, on MAP.DAT in the
// directory named by VALE_MAP_CHILD_DIR.
TEST(MapChild, DISABLED_AppendOrWrite) {
  const char* target = std::getenv("VALE_MAP_CHILD_DIR");
  const char* op = std::getenv("VALE_MAP_CHILD_OP");
  ASSERT_TRUE(target && op);
  GameDir = std::string(target) + "/";
  StartStreamConsole();
  SetExitHook(StopConsole);
  MapScreen screen;
  FillBlankScreen(screen, 77);
  if (std::string(op) == "append") AppendMapScreen(screen, MissingFile::Create);
  else WriteMapScreen(2, screen);
}

// A full disk at each write in turn: a failed append says so with its two
// lines and exit code 1, a failed record write with the run-time error
// report, and either way MAP.DAT keeps its records as they were.
TEST_F(MapScreenTest, FullDiskWhileWritingTheMapFile) {
  if (std::system("strace -qq -o /dev/null true >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace cannot trace here";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  for (const std::string op : {"append", "write"}) {
    int failures = 0;
    for (int n = 1; n <= 40; ++n) {
      const Bytes original = MakeMap(3, unsigned(n));
      const std::string out = BesideDir(".out");
      const std::string cmd = "ASAN_OPTIONS=detect_leaks=0 VALE_MAP_CHILD_DIR='" + dir + "' VALE_MAP_CHILD_OP=" + op +
                              " strace -f -qq -o /dev/null -e inject=write:error=ENOSPC:when=" + std::to_string(n) +
                              " '" + self + "' --gtest_also_run_disabled_tests --gtest_filter=MapChild.* >'" + out +
                              "' 2>&1";
      const int status = std::system(cmd.c_str());
      const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      const std::string text = ReadText(out);
      std::remove(out.c_str());
      const Bytes after = ReadBytes(Path("MAP.DAT"));
      if (code == 0) {
        EXPECT_TRUE(std::equal(original.begin(), original.begin() + MapScreenSize, after.begin()));
        continue;
      }
      ++failures;
      EXPECT_EQ(after, original) << op << " at write " << n;
      if (op == "append") {
        EXPECT_EQ(code, 1) << text;
        EXPECT_NE(text.find("An error occurred writing the map file!"), std::string::npos) << text;
        EXPECT_NE(text.find("Halting!!!"), std::string::npos) << text;
      } else {
        EXPECT_NE(text.find("Runtime error " + std::to_string(code)), std::string::npos) << text;
      }
    }
    EXPECT_GT(failures, 0) << op;
  }
}

}  // namespace
