#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "common/files.h"
#include "common/retry.h"
#include "forms/heldfilewait.h"
#include "platform/clock.h"
#include "tests/support/file_holder.h"
#include "tests/support/editor_run.h"
#include "tests/world/editor_fixture.h"
#include "world/worldmapeditor.h"

using namespace worldtest;

namespace {

// Another updater of the world (MODINST, a second sysop) in a child
// process: it takes the world's update lock, runs `whileHeld` and lets go
// by ending. Returns once the lock is tried; lockResult is the DOS result
// of the try (0: held), -1 when the child gave none.
template <typename F>
pid_t OtherUpdater(const std::string& world, int& lockResult, F whileHeld) {
  lockResult = -1;
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    DosUpdateLock lock;
    const char rc = char(DosTryUpdateLock(world, lock).code);
    (void)!write(ready[1], &rc, 1);
    whileHeld();
    _exit(0);
  }
  char rc = 1;
  if (read(ready[0], &rc, 1) == 1) lockResult = rc;
  close(ready[0]);
  close(ready[1]);
  return pid;
}

class WorldMapEditorTest : public EditorTest {
 protected:
  void Run(const std::string& keys) {
    Keys(keys);
    WorldMapEditor("");
  }
  WorldRecord WorldOnDisk() {
    WorldRecord w;
    const Bytes b = ReadBytes(Path("WORLD.DAT"));
    EXPECT_EQ(b.size(), size_t(WorldRecordSize));
    std::memcpy(&w, b.data(), sizeof w);
    return w;
  }
  void SaveWorldAs(const WorldRecord& w) {
    const auto* p = reinterpret_cast<const uint8_t*>(&w);
    WriteBytes(Path("WORLD.DAT"), Bytes(p, p + WorldRecordSize));
  }
  static constexpr uint8_t Blue = 0x10, Green = 0x20, Cyan = 0x30;
};

TEST_F(WorldMapEditorTest, FreshWorldShowsBlueBlocksAndBothLines) {
  Run("Q");
  const WorldRecord w = WorldOnDisk();
  EXPECT_EQ(w.title.get(), "VALE II:  Far Reach, by Ewan K. Tolkmann");
  for (int y = 1; y <= 20; ++y)
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(AttrAt(x, y) & 0x70, Blue) << x << "," << y;
  EXPECT_EQ(RowText(24), "  Enter to edit/create map. (F)orce assign. (T)og visibility. (S)how Name Quit.");
  EXPECT_EQ(RowText(21), "X:1 Y:1  Block: 1 Map: 0  (E)xtract");
  EXPECT_EQ(AttrAt(1, 21), 0x02);
  EXPECT_EQ(AttrAt(3, 21), 0x0A);
  EXPECT_EQ(Console.cursorX, 1);
  EXPECT_EQ(Console.cursorY, 1);
  EXPECT_EQ(Console.cursorShape, CursorShape::Block);
}

TEST_F(WorldMapEditorTest, EnterOnBlockOneOfAnEmptyMapCreatesScreenOne) {
  Run("\rQ");
  const Bytes map = ReadBytes(Path("MAP.DAT"));
  EXPECT_EQ(map, BytesOf(Blank(1)));
  EXPECT_EQ(WorldOnDisk().blockMap[0].get(), 1);
  EXPECT_EQ(MapRecordLimit, 1);
  EXPECT_EQ(AttrAt(1, 1) & 0x70, Green);
  EXPECT_EQ(AttrAt(2, 1) & 0x70, Blue);
  EXPECT_EQ(RowText(21), "X:1 Y:1  Block: 1 Map: 1  (E)xtract");

  // A second Enter edits it; the screen goes back to its record on q.
  Run("\rgq" + Right + "\rQ");
  Bytes expected = BytesOf(Blank(1));
  MapScreen edited = Blank(1);
  edited.cells[0][0] = MapCell{14, 2, 32, {0, 0}, TerrainGrass};
  EXPECT_EQ(RecordOf(ReadBytes(Path("MAP.DAT")), 1), BytesOf(edited));
  EXPECT_EQ(RecordOf(ReadBytes(Path("MAP.DAT")), 2), BytesOf(Blank(2)));
  EXPECT_EQ(WorldOnDisk().blockMap[1].get(), 2);
}

TEST_F(WorldMapEditorTest, ForcedReferences) {
  WriteScreens("MAP.DAT", {Blank(1), Blank(2), Blank(3)});
  MapRecordLimit = 2;
  struct Case { std::string keys; int16_t stored; };
  const Case cases[] = {
      {"F5000\rQ", 5000}, {"F-3\rQ", -3},    {"F3\rQ", 3},
      {"F99999\r Q", 3},   // beyond 16 bits: refused with a notice, the reference stays
      {"F-9999\rQ", -9999}, {"F3\rQ", 3}, {"Fabc\rQ", 0},   {"f2\x1bq", 0},  // Escape keeps the old text, which is 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Run(c.keys);
    EXPECT_EQ(WorldOnDisk().blockMap[0].get(), c.stored);
  }
  // A refused number leaves WORLD.DAT as it is: a save would rename a new
  // file over it.
  struct stat before {}, after {};
  ASSERT_EQ(stat(Path("WORLD.DAT").c_str(), &before), 0);
  Run("F40000\r Q");
  ASSERT_EQ(stat(Path("WORLD.DAT").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // Left as offered, a reference keeps its value, one longer than the field
  // (offered cut to "-1234") included, and nothing is saved.
  for (int16_t kept : {int16_t(-12345), int16_t(3)}) {
    WorldRecord w = WorldOnDisk();
    w.blockMap[0].set(kept);
    SaveWorldAs(w);
    ASSERT_EQ(stat(Path("WORLD.DAT").c_str(), &before), 0);
    Run("F\rQ");
    ASSERT_EQ(stat(Path("WORLD.DAT").c_str(), &after), 0);
    EXPECT_EQ(WorldOnDisk().blockMap[0].get(), kept);
    EXPECT_EQ(after.st_ino, before.st_ino);
  }
  // Enter on a number beyond MapRecordLimit gives the block a new screen.
  Run("F5000\r\rQ");
  EXPECT_EQ(WorldOnDisk().blockMap[0].get(), 4);
  EXPECT_EQ(RecordOf(ReadBytes(Path("MAP.DAT")), 4), BytesOf(Blank(1)));
  // So does one up to the limit that MAP.DAT does not hold.
  MapRecordLimit = 1601;
  Run("F1000\r\rQ");
  EXPECT_EQ(WorldOnDisk().blockMap[0].get(), 5);
  EXPECT_EQ(ReadBytes(Path("MAP.DAT")).size(), size_t(5 * MapScreenSize));
}

TEST_F(WorldMapEditorTest, ToggleVisibility) {
  WriteScreens("MAP.DAT", {Blank(2)});
  WorldRecord w;
  FillFreshWorld(w);
  w.blockMap[1].set(1);
  SaveWorldAs(w);
  Run(Right + "TQ");
  EXPECT_EQ(WorldOnDisk().hidden[1], 1);
  EXPECT_EQ(AttrAt(2, 1) & 0x70, Cyan);
  Run(Right + "tQ");
  EXPECT_EQ(WorldOnDisk().hidden[1], 0);
  EXPECT_EQ(AttrAt(2, 1) & 0x70, Green);
  // A block without a screen keeps its blue.
  Run("TQ");
  EXPECT_EQ(WorldOnDisk().hidden[0], 1);
  EXPECT_EQ(AttrAt(1, 1) & 0x70, Blue);
  // Everything else of the file is carried as it was.
  w.hidden[0] = 1;
  const auto* p = reinterpret_cast<const uint8_t*>(&w);
  EXPECT_EQ(ReadBytes(Path("WORLD.DAT")), Bytes(p, p + WorldRecordSize));
}

TEST_F(WorldMapEditorTest, CursorWrapsAroundAndTheStatusLineFollows) {
  struct Case { std::string keys; const char* status; };
  const Case cases[] = {
      {Left + "Q", "X:80 Y:1  Block: 80 Map: 0  (E)xtract"},
      {Left + Right + "Q", "X:1 Y:1  Block: 1 Map: 0  (E)xtract"},
      {Up + "Q", "X:1 Y:20  Block: 1,521 Map: 0  (E)xtract"},
      {Up + Left + "q", "X:80 Y:20  Block: 1,600 Map: 0  (E)xtract"},
      {Up + Down + Down + "Q", "X:1 Y:2  Block: 81 Map: 0  (E)xtract"},
      {key::PgDn + key::ShiftF(1) + key::Home + "Q", "X:1 Y:1  Block: 1 Map: 0  (E)xtract"},  // other extended keys do nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Run(c.keys);
    EXPECT_EQ(RowText(21), c.status);
  }
}

TEST_F(WorldMapEditorTest, ExtractAppendsToTheFile) {
  MapScreen first = Blank(1);
  first.name.set("First");
  first.reserved[0] = 9;
  WriteScreens("MAP.DAT", {first});
  WorldRecord w;
  FillFreshWorld(w);
  w.blockMap[0].set(1);
  SaveWorldAs(w);
  const Bytes mapBefore = ReadBytes(Path("MAP.DAT"));

  Run("EOUT.DAT\rx" "e\rxQ");  // the second E offers the name typed the first time
  EXPECT_EQ(ReadBytes(Path("OUT.DAT")), [&] {
    Bytes b = BytesOf(first);
    Bytes twice = b;
    twice.insert(twice.end(), b.begin(), b.end());
    return twice;
  }());
  // Written over the prompt: what the field held after it stays.
  EXPECT_EQ(RowText(24, 3, 38), "  MAP ADDED AS RECORD 2. (press a key)");
  EXPECT_EQ(ExtractFilePath, "OUT.DAT");
  EXPECT_EQ(ReadBytes(Path("MAP.DAT")), mapBefore);

  // A cut record at the end is overwritten by the next one.
  Bytes cut = BytesOf(first);
  cut.resize(MapScreenSize + 100, 0xEE);
  WriteBytes(Path("CUT.DAT"), cut);
  Run("ECUT.DAT\rxQ");
  EXPECT_EQ(ReadBytes(Path("CUT.DAT")).size(), size_t(2 * MapScreenSize));
  EXPECT_EQ(RowText(24, 3, 38), "  MAP ADDED AS RECORD 2. (press a key)");
}

// E is a save of V2CFG too: a file held past the retry is waited for, with
// the line naming it, instead of ending the program and the sysop's session.
TEST_F(WorldMapEditorTest, ExtractWaitsForAHeldFileUntilItIsFree) {
  WriteScreens("MAP.DAT", {Blank(1)});
  WorldRecord w;
  FillFreshWorld(w);
  w.blockMap[0].set(1);
  SaveWorldAs(w);
  WriteBytes(Path("OUT.DAT"), Bytes());
  Holder node(Path("OUT.DAT"), DosWriteDenyAll, 600);
  ASSERT_TRUE(node.Held());
  // The key script ends at the "press a key" after the append.
  EXPECT_EXIT((UseVirtualClock({2026, 12, 22, 12, 0, 0, 0}), SetSaveWait(HeldFileWait),
               Run("EOUT.DAT\r")),
              ::testing::ExitedWithCode(86), "^headless console: no key left");
  EXPECT_EQ(ReadBytes(Path("OUT.DAT")), BytesOf(Blank(1)));
  // Escape during the wait gives up this write, not the program: it says
  // why on the command line and waits for a key there (the wait took the
  // keys typed meanwhile, so the script ends at it).
  Holder longer(Path("OUT.DAT"), DosWriteDenyAll, 30000);
  ASSERT_TRUE(longer.Held());
  UseVirtualClock({2026, 12, 22, 12, 0, 0, 0});
  SetSaveWait(HeldFileWait);
  const EditorRun run = RunEditorOnKeys([] { WorldMapEditor(""); }, "EOUT.DAT\r\x1b");
  SetSaveWait(nullptr);
  UseRealClock();
  ASSERT_FALSE(run.waits.empty());
  EXPECT_EQ(run.waits.back().RowText(24), "  OUT.DAT is held by another program (press a key)");
  EXPECT_EQ(ReadBytes(Path("OUT.DAT")), BytesOf(Blank(1)));
}

TEST_F(WorldMapEditorTest, ExtractWithoutANameOrAScreenWritesNothing) {
  WriteScreens("MAP.DAT", {Blank(1)});
  WorldRecord w;
  FillFreshWorld(w);
  w.blockMap[0].set(0);
  w.blockMap[1].set(7);  // beyond MAP.DAT
  w.blockMap[2].set(-2);
  SaveWorldAs(w);
  // A block without a screen says so on the command line until a key.
  struct Case { std::string keys; const char* said; };
  const Case cases[] = {
      {"ENONE.DAT\r Q", "This block has no map: nothing to extract."},
      {Right + "ENONE.DAT\r Q", "Map 7 is not in MAP.DAT: nothing to extract."},
      {Right + Right + "ENONE.DAT\r Q", "Map -2 is not in MAP.DAT: nothing to extract."},
      {"E\b\rQ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    const EditorRun run = RunEditorOnKeys([] { WorldMapEditor(""); }, c.keys);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(FileStateOf(Path("NONE.DAT")), FileState::Missing);
    EXPECT_EQ(FileStateOf(Path("CRAP.DAT")), FileState::Missing);
    if (c.said) {
      const ScreenShot& at = run.WaitShowing(c.said);
      EXPECT_EQ(at.RowText(24).substr(0, 2 + strlen(c.said)), "  " + std::string(c.said)) << at.RowText(24);
    } else {
      // The map was drawn again: the prompt is gone from row 24.
      EXPECT_EQ(RowText(24).substr(0, 12), "  Enter to e");
    }
  }
  EXPECT_EQ(ExtractFilePath, "");
}

// A name that cannot be written is said with its reason until a key; the
// editor goes on, and so does the program.
TEST_F(WorldMapEditorTest, ExtractToANameThatCannotBeWrittenSaysWhy) {
  WriteScreens("MAP.DAT", {Blank(1)});
  WorldRecord w;
  FillFreshWorld(w);
  w.blockMap[0].set(1);
  SaveWorldAs(w);
  std::filesystem::create_directory(Path("DIR"));
  struct Case { std::string keys; const char* said; };
  const Case cases[] = {
      {"E" + std::string(8, '\b') + "/nonexistent/x.dat\r Q", "/nonexistent/x.dat: Path not found"},
      {"E" + std::string(8, '\b') + "DIR\r Q", "DIR is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    const EditorRun run = RunEditorOnKeys([] { WorldMapEditor(""); }, c.keys);
    ASSERT_TRUE(run.returned);
    const ScreenShot& at = run.WaitShowing(c.said);
    EXPECT_EQ(at.RowText(24).substr(0, 2 + strlen(c.said)), "  " + std::string(c.said)) << at.RowText(24);
    EXPECT_EQ(at.AttrAt(3, 24), 0x04);
  }
}

TEST_F(WorldMapEditorTest, LongDefaultNameIsNotCutByTheField) {
  const std::string deep = "a/" + std::string(30, 'b') + "/" + std::string(20, 'c') + "/CRAP.DAT";
  ASSERT_GT(deep.size(), 40u);
  std::filesystem::create_directories(Path(deep).substr(0, Path(deep).rfind('/')));
  WriteScreens("MAP.DAT", {Blank(1)});
  WorldRecord w;
  FillFreshWorld(w);
  w.blockMap[0].set(1);
  SaveWorldAs(w);
  ExtractFilePath = deep;
  Run("E\rxQ");
  EXPECT_EQ(ReadBytes(Path(deep)), BytesOf(Blank(1)));
  EXPECT_EQ(ExtractFilePath, deep);
}

TEST_F(WorldMapEditorTest, NamesAreShownAfterMoves) {
  MapScreen named = Blank(2);
  named.name.set("Castle gate");
  WriteScreens("MAP.DAT", {named});
  WorldRecord w;
  FillFreshWorld(w);
  w.blockMap[1].set(1);
  w.blockMap[2].set(99);  // beyond MAP.DAT: no screen, never a stop
  SaveWorldAs(w);
  Run("S" + Right + "Q");
  EXPECT_EQ(RowText(23), "  Map name : Castle gate");
  Run("s" + Right + Right + "Q");
  EXPECT_EQ(RowText(23), "  Map name : Unused");
  Run("S" + Right + "SQ");
  EXPECT_EQ(RowText(23), "");
  Run("S" + Right + "sSQ");  // not shown at the moment it is turned on
  EXPECT_EQ(RowText(23), "");
}

// The name line reads each screen it names into a record of its own: a
// screen held for editing is still what is written after the cursor passed
// over other screens with names shown, and so is the one Enter edits.
TEST_F(WorldMapEditorTest, NamesShownLeaveTheEditedScreenAlone) {
  MapScreen gate = Blank(2), tower = Blank(3);
  gate.name.set("Castle gate");
  tower.name.set("Tower");
  WriteScreens("MAP.DAT", {Blank(1), gate, tower});
  WorldRecord w;
  FillFreshWorld(w);
  for (int b = 1; b <= 3; ++b) w.blockMap[b - 1].set(int16_t(b));
  SaveWorldAs(w);

  ReadMapScreen(1, screen);
  screen.name.set("Meadow, edited");
  const MapScreen held = screen;
  Run("S" + Right + Right + "Q");
  EXPECT_EQ(RowText(23), "  Map name : Tower");
  WriteMapScreen(1, screen);
  EXPECT_EQ(RecordOf(ReadBytes(Path("MAP.DAT")), 1), BytesOf(held));

  Run("S" + Right + Right + Left + Left + "\rgqQ");
  MapScreen edited = held;
  edited.cells[0][0] = MapCell{14, 2, 32, {0, 0}, TerrainGrass};
  const Bytes map = ReadBytes(Path("MAP.DAT"));
  EXPECT_EQ(RecordOf(map, 1), BytesOf(edited));
  EXPECT_EQ(RecordOf(map, 2), BytesOf(gate));
  EXPECT_EQ(RecordOf(map, 3), BytesOf(tower));
}

TEST_F(WorldMapEditorTest, AnyBytesInTheWorldAreDrawn) {
  const Bytes random = RandomBytes(WorldRecordSize, 7);
  WriteBytes(Path("WORLD.DAT"), random);
  WriteScreens("MAP.DAT", {Blank(1)});
  Run("S" + Right + Down + key::PgUp + "Q");
  EXPECT_EQ(ReadBytes(Path("WORLD.DAT")), random);  // looking changes nothing
  WorldRecord world;
  std::memcpy(&world, random.data(), sizeof world);
  for (int b = 1; b <= 1600; ++b) {
    const int x = (b - 1) % 80 + 1, y = (b - 1) / 80 + 1;
    const uint8_t expected = world.blockMap[b - 1].get() == 0 ? Blue : world.hidden[b - 1] == 0 ? Green : Cyan;
    ASSERT_EQ(AttrAt(x, y) & 0x70, expected) << b;
  }
}

TEST_F(WorldMapEditorTest, ChangesWaitForAnotherUpdaterOfTheWorld) {
  WorldRecord w;
  FillFreshWorld(w);
  SaveWorldAs(w);
  // Another of our programs (MODINST, a second sysop) updates the world for
  // a second; T waits for it instead of writing between its load and save.
  int rc;
  const pid_t pid = OtherUpdater(Path("WORLD.DAT"), rc, [] { usleep(1000 * 1000); });
  ASSERT_EQ(rc, 0);
  const auto start = std::chrono::steady_clock::now();
  Run("TQ");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(WorldOnDisk().hidden[0], 1);
}

// Enter on a block without a screen while another updater gives it one: the
// block keeps the other's screen, and no blank screen is appended.
TEST_F(WorldMapEditorTest, EnterKeepsAScreenGivenMeanwhileByAnotherUpdater) {
  WorldRecord w;
  FillFreshWorld(w);
  SaveWorldAs(w);
  WriteBytes(Path("MAP.DAT"), BytesOf(Blank(7)));
  int rc;
  const pid_t pid = OtherUpdater(Path("WORLD.DAT"), rc, [&] {
    usleep(500 * 1000);  // the editor has drawn the world without it
    w.blockMap[0].set(1);
    SaveWorldAs(w);
    usleep(300 * 1000);
  });
  ASSERT_EQ(rc, 0);
  // q leaves the map; were the editor slower than the other updater, Enter
  // would open the screen, and q and Q would leave both editors.
  Run("\rqQ");
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(WorldOnDisk().blockMap[0].get(), 1);
  EXPECT_EQ(ReadBytes(Path("MAP.DAT")), BytesOf(Blank(7)));
  EXPECT_EQ(AttrAt(1, 1) & 0x70, Green);  // drawn from the world as it is now
}

// An edited screen is written under the world's update lock too: MODINST
// backs up the screens it replaces and then overwrites them, and an edit
// written in between would be lost, on MAP.DAT and in the backup alike.
TEST_F(WorldMapEditorTest, EditedScreenWaitsForAnotherUpdaterOfTheWorld) {
  Run("\rQ");  // block 1 gets screen 1
  const Bytes before = ReadBytes(Path("MAP.DAT"));
  int verdict[2];
  ASSERT_EQ(pipe(verdict), 0);
  int rc;
  const pid_t pid = OtherUpdater(Path("WORLD.DAT"), rc, [&] {
    usleep(1000 * 1000);
    const char same = ReadBytes(Path("MAP.DAT")) == before ? 1 : 0;  // nothing written during our update
    (void)!write(verdict[1], &same, 1);
  });
  ASSERT_EQ(rc, 0);
  Run("\rgqQ");
  char same = 0;
  ASSERT_EQ(read(verdict[0], &same, 1), 1);
  waitpid(pid, nullptr, 0);
  for (int fd : verdict) close(fd);
  EXPECT_EQ(same, 1);
  MapScreen edited = Blank(1);
  edited.cells[0][0] = MapCell{14, 2, 32, {0, 0}, TerrainGrass};
  EXPECT_EQ(RecordOf(ReadBytes(Path("MAP.DAT")), 1), BytesOf(edited));
}

TEST_F(WorldMapEditorTest, HangUpLeaves) {
  Run("\r" + HangUp);
  EXPECT_EQ(WorldOnDisk().blockMap[0].get(), 1);
  // Inside the screen editor it leaves both editors, saving the screen.
  Run("\rg" + HangUp);
  MapScreen edited = Blank(1);
  edited.cells[0][0] = MapCell{14, 2, 32, {0, 0}, TerrainGrass};
  EXPECT_EQ(ReadBytes(Path("MAP.DAT")), BytesOf(edited));
}

// The prompts where the sysop meets them.
TEST_F(WorldMapEditorTest, PromptsOfTheWorldMapEditor) {
  FillBlankScreen(screen, 1);
  WriteScreens("MAP.DAT", {Blank(1)});
  WorldRecord w;
  FillFreshWorld(w);
  w.blockMap[0].set(1);
  const auto* p = reinterpret_cast<const uint8_t*>(&w);
  WriteBytes(Path("WORLD.DAT"), Bytes(p, p + WorldRecordSize));

  const EditorRun f = RunEditorOnKeys([] { WorldMapEditor(""); }, "F");
  const ScreenShot& force = f.WaitShowing("Force block to reference");
  EXPECT_EQ(force.Text(27, 21, 46), "Force block to reference physical map record 1");
  EXPECT_EQ(force.cursorX, 72);
  EXPECT_EQ(force.AttrAt(72, 21), 0x5F);

  const EditorRun e = RunEditorOnKeys([] { WorldMapEditor(""); }, "E\r");
  const ScreenShot& save = e.WaitShowing("Save/append this map");
  EXPECT_EQ(save.Text(3, 24, 43), "Save/append this map to what file? CRAP.DAT");
  EXPECT_EQ(save.cursorX, 38);
  EXPECT_EQ(save.AttrAt(38, 24), 0x1F);
  EXPECT_EQ(e.WaitShowing("MAP ADDED AS RECORD").Text(3, 24, 38), "  MAP ADDED AS RECORD 1. (press a key)");
}

}  // namespace
