#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>

#include "display/chooser.h"
#include "platform/dosfile.h"
#include "players/items.h"
#include "shell/gamerecord.h"
#include "shell/mainmenu.h"
#include "shell/program.h"
#include "tests/support/editor_run.h"
#include "tests/support/game_dir_test.h"
#include "tests/support/screen_text.h"
#include "tests/support/file_holder.h"
#include "world/mapscreen.h"
#include "world/worldpaths.h"

namespace {

// On the test clock: windows and retries pass at once.
class GameRecordTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    UseTestClock();
  }
  ConfigRecords records{};
};

// The two loaders, on the records of a test.
void LoadGame(ConfigRecords& r) { LoadGameRecord(r.game); }
void LoadItems(ConfigRecords& r) { LoadItemTable(r.items); }

Bytes DefaultBytes() {
  Bytes b(2222, 0);
  const char path[] = "C:\\WINDOWS\\COMMAND\\EDIT.COM";
  b[8] = 15;
  b[162] = uint8_t(std::strlen(path));
  std::memcpy(&b[163], path, std::strlen(path));
  b[223] = 100;
  b[227] = 100;
  b[231] = 1;
  return b;
}

TEST_F(GameRecordTest, FirstStartInAnEmptyDirectoryCreatesBothFiles) {
  AddHeadlessKeys("  ");  // the two MORE pauses
  MapRecordLimit = 7;
  StartConfigProgram(dir, records);

  EXPECT_EQ(ReadBytes(Path("GAME.DAT")), DefaultBytes());
  EXPECT_EQ(ReadBytes(Path("ITEMS.DAT")), Bytes(20196, 0));
  EXPECT_EQ(BytesOf(&records.game, sizeof records.game), DefaultBytes());

  // The GAME.DAT screen, naming the directory, then the ITEMS.DAT line
  // below it; both prompts erased.
  const std::string in = "  in " + std::filesystem::canonical(dir).string();
  const std::string expected[] = {
      "",
      "",
      "  ** CREATING THE GAME.DAT FILE **",
      in,
      "  Done.  You can now play locally by typing VALE2 from dos, for",
      "  BBS setup check the (S)etup nodes option in this program, then have",
      "  your BBS \"CALL VALE2 <NODE NUM>\" to run that configuration!",
      "",
      "  EXAMPLE:  CALL VALE2 1  (runs the node 1 configuration)",
      "",
      "  Creating ITEMS.DAT file from scratch.  Better put some in, eh.",
      "",
  };
  for (int row = 1; row <= 12; ++row) EXPECT_EQ(RowText(row), expected[row - 1]) << "row " << row;
  EXPECT_EQ(AttrAt(3, 3), 0x0F);   // white title
  EXPECT_EQ(AttrAt(3, 5), 0x02);   // green text
  EXPECT_EQ(AttrAt(24, 6), 0x0B);  // the S in light cyan
  EXPECT_EQ(AttrAt(3, 11), 0x02);

  EXPECT_EQ(GameDir, dir);
  // Started in the game directory, the editors offer the bare names.
  EXPECT_EQ(ExtractFilePath, "CRAP.DAT");
  EXPECT_EQ(MapFilePath, "MAP.DAT");
  EXPECT_FALSE(NodeFileFound);
  EXPECT_EQ(MapRecordLimit, 1601);
}

// Each creation message ends with its own MORE pause: at each wait the
// screen shows that message with the [MORE] prompt after it (below the
// empty line that ends the GAME.DAT screen), and no key is taken before.
TEST_F(GameRecordTest, EachCreationMessageWaitsForItsOwnKey) {
  EditorRun run = RunEditorOnKeys([&] { StartConfigProgram(dir, records); }, "  ");
  ASSERT_TRUE(run.returned);
  ASSERT_EQ(run.waits.size(), 2u);
  const ScreenShot& game = run.waits[0];
  EXPECT_EQ(game.RowText(9), "  EXAMPLE:  CALL VALE2 1  (runs the node 1 configuration)");
  EXPECT_EQ(game.RowText(10), "");
  EXPECT_EQ(game.RowText(11), "  [MORE]");
  EXPECT_EQ(game.cursorY, 11);
  const ScreenShot& items = run.waits[1];
  EXPECT_EQ(items.cursorY, 12);
  EXPECT_EQ(items.RowText(11), "  Creating ITEMS.DAT file from scratch.  Better put some in, eh.");
  EXPECT_EQ(items.RowText(12), "  [MORE]");
}

TEST_F(GameRecordTest, ExistingFilesLoadSilentlyAndSaveEveryByteBack) {
  const Bytes game = RandomBytes(2222, 1), items = RandomBytes(20196, 2);
  WriteBytes(Path("GAME.DAT"), game);
  WriteBytes(Path("ITEMS.DAT"), items);
  WriteBytes(Path("NODE1.DAT"), Bytes{'x'});
  StartConfigProgram(dir, records);  // no keys: a MORE pause would end the test

  EXPECT_EQ(RowText(1), "  \u25AC Initializing Varibles");
  EXPECT_EQ(RowText(2), "");
  EXPECT_TRUE(NodeFileFound);
  EXPECT_EQ(BytesOf(&records.game, sizeof records.game), game);
  EXPECT_EQ(BytesOf(&records.items, sizeof records.items), items);

  std::filesystem::remove(Path("GAME.DAT"));
  std::filesystem::remove(Path("ITEMS.DAT"));
  SaveGameRecord(records.game);
  SaveItemTable(records.items);
  EXPECT_EQ(ReadBytes(Path("GAME.DAT")), game);
  EXPECT_EQ(ReadBytes(Path("ITEMS.DAT")), items);
}

TEST_F(GameRecordTest, FilesAreFoundInAnyLetterCase) {
  const Bytes game = RandomBytes(2222, 3);
  WriteBytes(Path("game.dat"), game);
  LoadGameRecord(records.game);
  EXPECT_EQ(BytesOf(&records.game, sizeof records.game), game);
  records.game.pollMilliseconds.set(250);
  SaveGameRecord(records.game);
  // Saved over the file as it is named on disk, not beside it.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"game.dat"});
  EXPECT_EQ(ReadBytes(Path("game.dat"))[223], 250);
}

TEST_F(GameRecordTest, LongerGameFileIsReadInPartAndCutAtQuit) {
  const Bytes game = RandomBytes(3000, 4);
  WriteBytes(Path("GAME.DAT"), game);
  LoadGameRecord(records.game);
  EXPECT_EQ(BytesOf(&records.game, sizeof records.game), Bytes(game.begin(), game.begin() + 2222));
  SaveGameRecordAtQuit(records.game);
  EXPECT_EQ(ReadBytes(Path("GAME.DAT")), Bytes(game.begin(), game.begin() + 2222));
}

// A record file too short for its record stops the start-up with the
// run-time error report of a short read.
TEST_F(GameRecordTest, ShortFilesStopWithDiskReadError) {
  struct Case {
    const char* name;
    size_t size;
    void (*load)(ConfigRecords&);
    const char* why;  // the line after the report names the file and its size
  } cases[] = {
      {"GAME.DAT", 0, LoadGame, "GAME.DAT is 0 bytes, shorter than one record \\(2,222 bytes\\)"},
      {"GAME.DAT", 1000, LoadGame, "GAME.DAT is 1,000 bytes, shorter than one record \\(2,222 bytes\\)"},
      {"GAME.DAT", 2221, LoadGame, "GAME.DAT is 2,221 bytes"},
      {"ITEMS.DAT", 204, LoadItems, "ITEMS.DAT is 204 bytes, shorter than one record \\(20,196 bytes\\)"},
      {"ITEMS.DAT", 20195, LoadItems, "ITEMS.DAT is 20,195 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.size));
    WriteBytes(Path(c.name), Bytes(c.size, 0x41));
    EXPECT_EXIT(c.load(records), ::testing::ExitedWithCode(100), std::string("Runtime error 100\n(.*: )?") + c.why);
    EXPECT_EQ(ReadBytes(Path(c.name)), Bytes(c.size, 0x41));  // left as it was
  }
}

TEST_F(GameRecordTest, DirectoryInPlaceOfGameFileIsARuntimeError) {
  std::filesystem::create_directory(Path("GAME.DAT"));
  EXPECT_EXIT(LoadGameRecord(records.game), [](int status) { return WIFEXITED(status) && WEXITSTATUS(status) != 0; },
              "Runtime error [0-9]+");
}

TEST_F(GameRecordTest, SaveIntoAMissingDirectoryIsARuntimeError) {
  GameDir = dir + "gone/";
  DefaultGameRecord(records.game);
  EXPECT_EXIT(SaveGameRecord(records.game), ::testing::ExitedWithCode(3), "Runtime error 3");
  EXPECT_EXIT(SaveItemTable(records.items), ::testing::ExitedWithCode(3), "Runtime error 3");
}

TEST_F(GameRecordTest, SaveKeepsThePermissionBits) {
  WriteBytes(Path("GAME.DAT"), DefaultBytes());
  chmod(Path("GAME.DAT").c_str(), 0640);
  LoadGameRecord(records.game);
  SaveGameRecord(records.game);
  struct stat st;
  ASSERT_EQ(stat(Path("GAME.DAT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// The game changes GAME.DAT while the sysop edits: at quit only the four
// fields of the options editor come from memory, the rest from the file.
TEST_F(GameRecordTest, QuitMergesTheEditedFieldsIntoTheCurrentFile) {
  WriteBytes(Path("GAME.DAT"), DefaultBytes());
  LoadGameRecord(records.game);
  records.game.editorPath.set("/usr/bin/vi");
  records.game.pollMilliseconds.set(250);
  records.game.inactiveDays.set(30);
  records.game.bufferKeys = 0;

  Bytes changed = RandomBytes(2222, 5);  // the game rewrote the file meanwhile
  WriteBytes(Path("GAME.DAT"), changed);
  SaveGameRecordAtQuit(records.game);

  Bytes expected = changed;
  const Bytes mine = BytesOf(&records.game, sizeof records.game);
  for (size_t off : {size_t(8), size_t(9), size_t(10), size_t(11), size_t(223), size_t(224), size_t(225),
                     size_t(226), size_t(231)})
    expected[off] = mine[off];
  std::copy(mine.begin() + 162, mine.begin() + 223, expected.begin() + 162);
  const Bytes saved = ReadBytes(Path("GAME.DAT"));
  EXPECT_EQ(saved, expected);
  EXPECT_EQ(saved[162], 11);
  EXPECT_EQ(saved[223], 250);
  EXPECT_EQ(saved[8], 30);
  EXPECT_EQ(saved[231], 0);
}

TEST_F(GameRecordTest, QuitSavesTheRecordInMemoryWhenTheFileIsGoneOrShort) {
  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant == 0 ? "file removed" : "file cut short");
    WriteBytes(Path("GAME.DAT"), RandomBytes(2222, 6));
    LoadGameRecord(records.game);
    records.game.pollMilliseconds.set(250);
    const Bytes mine = BytesOf(&records.game, sizeof records.game);
    if (variant == 0)
      std::filesystem::remove(Path("GAME.DAT"));
    else
      WriteBytes(Path("GAME.DAT"), Bytes(100, 0));
    SaveGameRecordAtQuit(records.game);
    EXPECT_EQ(ReadBytes(Path("GAME.DAT")), mine);
  }
}

TEST_F(GameRecordTest, SaveRefusedPastTheAccessRetryIsReportedAndStops) {
  WriteBytes(Path("GAME.DAT"), DefaultBytes());
  LoadGameRecord(records.game);
  records.game.pollMilliseconds.set(250);
  Holder holder(Path("GAME.DAT"), DosWriteDenyAll, 60000);
  ASSERT_TRUE(holder.Held());
  // The virtual clock runs the ten seconds of retries at once.
  EXPECT_EXIT(SaveGameRecord(records.game), ::testing::ExitedWithCode(5), "Runtime error 5");
  holder.Release();
  EXPECT_EQ(ReadBytes(Path("GAME.DAT")), DefaultBytes());
}

TEST_F(GameRecordTest, SaveWaitsForANodeThatHoldsTheFileBriefly) {
  UseRealClock();
  WriteBytes(Path("GAME.DAT"), DefaultBytes());
  LoadGameRecord(records.game);
  records.game.pollMilliseconds.set(250);
  Holder holder(Path("GAME.DAT"), DosWriteDenyAll, 1200);
  ASSERT_TRUE(holder.Held());
  auto start = std::chrono::steady_clock::now();
  SaveGameRecord(records.game);
  double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waited, 1.0);
  EXPECT_LT(waited, 5.0);
  EXPECT_EQ(ReadBytes(Path("GAME.DAT"))[223], 250);
}

// A node holding GAME.DAT or ITEMS.DAT against reading at start-up makes
// the file fail to open for reading; it must be waited for and read, never
// replaced with defaults.
TEST_F(GameRecordTest, FileHeldAgainstReadingAtStartIsWaitedForNotReplaced) {
  struct {
    const char* name;
    size_t size;
    void (*load)(ConfigRecords&);
    const void* record;
  } cases[] = {
      {"GAME.DAT", 2222, LoadGame, &records.game},
      {"ITEMS.DAT", 20196, LoadItems, &records.items},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = RandomBytes(c.size, 11);
    WriteBytes(Path(c.name), bytes);
    {
      Holder holder(Path(c.name), DosWriteDenyAll, 60000);  // held for good: the retry runs out (virtual clock)
      ASSERT_TRUE(holder.Held());
      EXPECT_EXIT(c.load(records), ::testing::ExitedWithCode(5), "Runtime error 5");
    }
    EXPECT_EQ(ReadBytes(Path(c.name)), bytes);

    UseRealClock();
    Holder holder(Path(c.name), DosWriteDenyAll, 700);  // held for a moment: read once it is free
    ASSERT_TRUE(holder.Held());
    c.load(records);  // no keys: a creation screen's MORE pause would end the test
    EXPECT_EQ(BytesOf(c.record, c.size), bytes);
    EXPECT_EQ(ReadBytes(Path(c.name)), bytes);
    UseTestClock();
  }
}

}  // namespace
