#include <sys/stat.h>

#include <filesystem>

#include "tests/world/editor_fixture.h"
#include "world/screenfiles.h"

using namespace worldtest;

namespace {

class ScreenFilesTest : public EditorTest {};

TEST_F(ScreenFilesTest, ShortestNameOfTheSameFile) {
  std::filesystem::create_directories(Path("game/sub"));
  const std::string game = dir + "/game/";
  std::filesystem::current_path(Path("game"));
  EXPECT_EQ(ShortestFileName(game + "CRAP.DAT"), "CRAP.DAT");
  EXPECT_EQ(ShortestFileName(game + "sub/../CRAP.DAT"), "CRAP.DAT");
  std::filesystem::current_path(dir);
  EXPECT_EQ(ShortestFileName(game + "MAP.DAT"), "game/MAP.DAT");
  std::filesystem::current_path(Path("game/sub"));
  EXPECT_EQ(ShortestFileName(game + "MAP.DAT"), "../MAP.DAT");
  // Far away, the full name is the shorter one.
  EXPECT_EQ(ShortestFileName("/etc/x"), "/etc/x");
  // Through a link to the game directory the name still reaches the file.
  std::filesystem::current_path(dir);
  std::filesystem::create_directory_symlink(Path("game/sub"), Path("link"));
  std::filesystem::current_path(Path("link"));
  EXPECT_EQ(ShortestFileName(game + "MAP.DAT"), "../MAP.DAT");
}

TEST_F(ScreenFilesTest, RecordsThatAreNotInTheFile) {
  WriteScreens("TWO.DAT", {Blank(1), Blank(2)});
  Bytes cut = ReadBytes(Path("TWO.DAT"));
  cut.resize(cut.size() + 500);
  WriteBytes(Path("CUT.DAT"), cut);
  mkfifo(Path("PIPE").c_str(), 0600);
  std::filesystem::create_directory(Path("DIR"));
  struct Case { const char* file; int32_t n; bool missing; };
  const Case cases[] = {
      {"TWO.DAT", 1, false}, {"two.dat", 2, false}, {"TWO.DAT", 3, true},  {"TWO.DAT", 0, true},
      {"TWO.DAT", -1, true}, {"CUT.DAT", 3, true},  {"NONE.DAT", 1, true}, {"PIPE", 1, true},
      {"DIR", 1, true},      {"", 1, true},
  };
  for (const Case& c : cases) EXPECT_EQ(MapRecordMissing(c.file, c.n), c.missing) << c.file << " " << c.n;
}

TEST_F(ScreenFilesTest, AppendWaitsForANodeAndFailsWithoutHanging) {
  WriteScreens("OUT.DAT", {Blank(1)});
  FillBlankScreen(screen, 9);
  {
    // A node reading the file for a second is waited for.
    Holder node(Path("OUT.DAT"), DosReadDenyNone, 1000);
    ASSERT_TRUE(node.Held());
    int32_t n = 0;
    EXPECT_EQ(AppendScreenToFile(Path("OUT.DAT"), screen, n), 0);
    EXPECT_EQ(n, 2);
  }
  EXPECT_EQ(RecordOf(ReadBytes(Path("OUT.DAT")), 2), BytesOf(Blank(9)));
  {
    // A program holding it for writing, denying all, is waited for too: the
    // file is there, not missing, and is never created anew over its screens.
    Holder writer(Path("OUT.DAT"), DosWriteDenyAll, 1000);
    ASSERT_TRUE(writer.Held());
    int32_t n = 0;
    EXPECT_EQ(AppendScreenToFile(Path("OUT.DAT"), screen, n), 0);
    EXPECT_EQ(n, 3);
  }
  EXPECT_EQ(RecordOf(ReadBytes(Path("OUT.DAT")), 1), BytesOf(Blank(1)));
  EXPECT_EQ(RecordOf(ReadBytes(Path("OUT.DAT")), 3), BytesOf(Blank(9)));

  mkfifo(Path("PIPE").c_str(), 0600);
  std::filesystem::create_directory(Path("DIR"));
  // A name that cannot be written gives its error and the line that says
  // why; the program goes on.
  struct Case { const char* name; int rc; const char* why; };
  const Case cases[] = {
      {"PIPE", 5, "PIPE is a FIFO"},
      {"DIR", 5, "DIR is a directory"},
      {"NODIR/OUT.DAT", 3, "NODIR/OUT.DAT: Path not found"},
  };
  for (const Case& c : cases) {
    int32_t n = 0;
    const DosResult rc = AppendScreenToFile(c.name, screen, n);
    EXPECT_EQ(rc, c.rc) << c.name;
    EXPECT_EQ(FileProblemText(c.name, rc), c.why);
  }
}

// What L says of the file before it asks for a record.
TEST_F(ScreenFilesTest, ScreenFileProblems) {
  WriteScreens("TWO.DAT", {Blank(1), Blank(2)});
  mkfifo(Path("PIPE").c_str(), 0600);
  std::filesystem::create_directory(Path("DIR"));
  WriteBytes(Path("LOCKED.DAT"), Bytes(10, 0));
  chmod(Path("LOCKED.DAT").c_str(), 0);
  struct Case { const char* file; const char* problem; int64_t records; };
  const Case cases[] = {
      {"TWO.DAT", "", 2},
      {"two.dat", "", 2},
      {"NONE.DAT", "That file does not exist.", 0},
      {"", "That file does not exist.", 0},
      {"/nonexistent/x.dat", "That file does not exist.", 0},
      {"PIPE", "PIPE is no file of screens.", 0},
      {"DIR", "DIR is no file of screens.", 0},
      {"LOCKED.DAT", geteuid() == 0 ? "" : "LOCKED.DAT: permission denied", 0},
  };
  for (const Case& c : cases) {
    int64_t records = -1;
    EXPECT_EQ(ScreenFileProblem(c.file, records), c.problem) << c.file;
    EXPECT_EQ(records, c.records) << c.file;
  }
}

}  // namespace
