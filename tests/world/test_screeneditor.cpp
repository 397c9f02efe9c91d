#include <cstring>

#include "tests/support/editor_run.h"
#include "tests/world/editor_fixture.h"
#include "world/hotspots.h"
#include "world/refeditor.h"

using namespace worldtest;

namespace {

class ScreenEditorTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    FillBlankScreen(screen, 1);
  }
  void Run(const std::string& keys) {
    Keys(keys);
    EditMapScreen(screen, "");
  }
};

TEST_F(ScreenEditorTest, CellsAreDrawnAsGlyphsInTheirColours) {
  // Control characters, blink, colours above 15 and stray background bits.
  struct Case { int x; int8_t fg, bg; uint8_t ch, attr; };
  // The low four bits of the foreground and the low three of the background make the colours, and
  // any higher foreground bit sets blink. Foreground 64 on background 9 gives 0x80 for blink, 0x10
  // for 9 & 7 = 1 and 0 for the foreground, so 0x90; -1 on -1 has all bits set and gives 0xFF.
  const Case cases[] = {
      {1, 3, 0, 176, 0x03},  {2, 20, 0, 'A', 0x84},  {3, 4, 0, 7, 0x04},    {4, 15, 7, 8, 0x7F},
      {5, 31, 1, 10, 0x9F},  {6, -1, -1, 13, 0xFF},  {7, 64, 9, 0, 0x90},   {8, 16, 2, 255, 0xA0},
  };
  for (const Case& c : cases) At(c.x, 5) = MapCell{c.fg, c.bg, c.ch, {0, 0}, 0};
  Run("q");
  for (const Case& c : cases) {
    EXPECT_EQ(CharAt(c.x, 5), c.ch) << c.x;
    EXPECT_EQ(AttrAt(c.x, 5), c.attr) << c.x;
  }
  // Nothing moved: the cells beside and below are the blank picture.
  EXPECT_EQ(CharAt(9, 5), 176);
  EXPECT_EQ(CharAt(1, 6), 176);
  EXPECT_EQ(Console.bells, 0u);
  EXPECT_EQ(RowText(24), "  Map editor - ? for help");
  EXPECT_EQ(RowText(21), "X: 1 Y: 1     Type: Unpassable");
  EXPECT_EQ(AttrAt(1, 21), 0x12);
  EXPECT_EQ(AttrAt(21, 21), 0x1F);
  EXPECT_EQ(Console.cursorX, 1);
  EXPECT_EQ(Console.cursorY, 1);
  EXPECT_EQ(Console.cursorShape, CursorShape::Block);
}

TEST_F(ScreenEditorTest, TerrainNames) {
  const std::pair<uint8_t, const char*> names[] = {{0, "Unpassable"}, {1, "Grass"}, {2, "Rocky"}, {3, "Water"},
                                                   {4, "Ocean"},      {5, "Forest"}, {6, "Unknown 6"},
                                                   {255, "Unknown 255"}};
  for (auto [terrain, name] : names) {
    At(1, 1).terrain = terrain;
    Run("q");
    EXPECT_EQ(RowText(21, 15), std::string("Type: ") + name);
  }
}

// One script run from (1, 1) on a blank screen, and the cell expected at (x, y) afterwards. An
// untouched cell is 3, 0, 176, 0, so a row with those values says that the keys changed nothing
// there.
struct CellCase {
  const char* name;
  std::string keys;
  int x, y;
  int8_t fg, bg;
  uint8_t ch, terrain;
};

TEST_F(ScreenEditorTest, DrawingCommandsChangeTheCursorCell) {
  const CellCase cases[] = {
      {"backtick", "`q", 1, 1, 0, 0, 176, 0},
      {"digit 7", "7q", 1, 1, 7, 0, 176, 0},
      {"0 is 10", "0q", 1, 1, 10, 0, 176, 0},
      {"percent", "%q", 1, 1, 15, 0, 176, 0},
      {"caret blinks black", "^q", 1, 1, 16, 0, 176, 0},
      {"grass", "gq", 1, 1, 14, 2, 32, 1},
      {"rocky", "rq", 1, 1, 8, 2, 239, 2},
      {"forest", "fq", 1, 1, 10, 2, 6, 5},
      {"water", "wq", 1, 1, 9, 1, 219, 3},
      {"grass then hard", "ghq", 1, 1, 14, 2, 32, 0},
      {"not hard", "nq", 1, 1, 3, 0, 176, 1},
      {"i", "niq", 1, 1, 3, 0, 176, 0},
      {"blink on white", "%bq", 1, 1, 31, 0, 176, 0},
      {"blink twice", "%bbq", 1, 1, 15, 0, 176, 0},
      {"Alt-1 is black", "w" + Alt(1) + "q", 1, 1, 9, 0, 219, 3},
      {"Alt-2", Alt(2) + "q", 1, 1, 3, 2, 176, 0},
      {"Alt-7", Alt(7) + "q", 1, 1, 3, 7, 176, 0},
      {"other extended keys change nothing", key::PgDn + key::F(1) + "q", 1, 1, 3, 0, 176, 0},
      {"commands are case sensitive", "GRWFq", 1, 1, 3, 0, 176, 0},
      {"left wraps to column 80", Left + "gq", 80, 1, 14, 2, 32, 1},
      {"up wraps to row 20", Up + "gq", 1, 20, 14, 2, 32, 1},
      {"right from 80 wraps to 1", Left + Right + Right + "gq", 2, 1, 14, 2, 32, 1},
      {"down from 20 wraps to 1", Up + Down + Down + "gq", 1, 2, 14, 2, 32, 1},
      {"copy and set", "gc" + Right + "sq", 2, 1, 14, 2, 32, 1},
      {"text entry", "\x1b" "ab\x08\r\x1bq", 2, 1, 3, 0, 'b', 0},
      {"text entry keeps colours", "g\x1b" "Z\x1bq", 1, 1, 14, 2, 'Z', 1},
      {"text entry types commands", "\x1bmzLe?q\x1bq", 6, 1, 3, 0, 'q', 0},
      {"after H the cursor is on (80, 20)", "Hxgq", 80, 20, 14, 2, 32, 1},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.name);
    FillBlankScreen(screen, 1);
    BlockBuffer = BlockBufferRecord{};
    Run(c.keys);
    EXPECT_FALSE(KeyPressed());
    const MapCell& cell = At(c.x, c.y);
    EXPECT_EQ(cell.foreground, c.fg);
    EXPECT_EQ(cell.background, c.bg);
    EXPECT_EQ(cell.character, c.ch);
    EXPECT_EQ(cell.terrain, c.terrain);
    EXPECT_EQ(CharAt(c.x, c.y), c.ch);
    EXPECT_EQ(AttrAt(c.x, c.y), MapCellAttribute(c.fg, c.bg));
  }
}

TEST_F(ScreenEditorTest, TextEntryRunsOverTheEndOfTheScreen) {
  // H leaves the cursor on (80, 20); a typed character there moves it to (1, 1).
  Run("Hx\x1b" "AB\x1bq");
  EXPECT_EQ(At(80, 20).character, 'A');
  EXPECT_EQ(At(1, 1).character, 'B');
  EXPECT_EQ(RowText(21), "X: 2 Y: 1     Type: Unpassable");
  EXPECT_EQ(RowText(23), "");  // the notice is gone
}

TEST_F(ScreenEditorTest, StampAnswers) {
  BlockBuffer = BlockBufferRecord{219, 9, 1, 3};
  struct Case { std::string keys; bool stamped, left; };
  const Case cases[] = {{"SYq", true, true}, {"Syq", false, true}, {"Sqg", false, true}, {"S" + Up + "q", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    FillBlankScreen(screen, 1);
    At(40, 10).reserved[0] = 0x5A;
    Run(c.keys);
    // "S q" leaves at once: the g after it is still waiting.
    EXPECT_EQ(KeyPressed(), c.keys == "Sqg");
    ClearHeadlessKeys();
    for (int x : {1, 40, 80})
      for (int y : {1, 10, 20}) {
        const MapCell& cell = At(x, y);
        EXPECT_EQ(cell.character, c.stamped ? 219 : 176);
        EXPECT_EQ(cell.terrain, c.stamped ? 3 : 0);
        EXPECT_EQ(CharAt(x, y), cell.character);
      }
    EXPECT_EQ(At(40, 10).reserved[0], 0x5A);  // reserved bytes stay
  }
}

TEST_F(ScreenEditorTest, HotSpotMarksOnlyOnThePicture) {
  screen.hotSpots[0].x = 10;
  screen.hotSpots[0].y = 5;
  screen.hotSpots[1].x = 0;  // neither free nor in use: not shown
  screen.hotSpots[1].y = 6;
  screen.hotSpots[2].x = 5;  // off the picture: never drawn on the status rows
  screen.hotSpots[2].y = 22;
  screen.hotSpots[3].x = 90;
  screen.hotSpots[3].y = 3;
  Run(" q");
  EXPECT_EQ(CharAt(10, 5), '*');
  EXPECT_EQ(AttrAt(10, 5) & 0x8F, 0x84);  // blinking red on the background in force
  EXPECT_EQ(CharAt(1, 6), 176);
  EXPECT_EQ(RowText(22), "");
  EXPECT_EQ(CharAt(10, 3), 176);
}

TEST_F(ScreenEditorTest, HelpBoxIsClosedAgain) {
  Run("q");
  const std::string before = ScreenText();
  Run("?" + Down + "q");
  EXPECT_EQ(ScreenText(), before);
  EXPECT_FALSE(KeyPressed());  // the arrow that closed the box left no scan code behind
  EXPECT_EQ(At(1, 1).character, 176);
}

TEST_F(ScreenEditorTest, BlockBufferOutlivesTheEditor) {
  Run("fcq");
  FillBlankScreen(screen, 2);
  Run(Down + "sq");
  EXPECT_EQ(At(1, 2).character, 6);
  EXPECT_EQ(At(1, 2).terrain, TerrainForest);
}

TEST_F(ScreenEditorTest, HangUpLeavesInEitherMode) {
  // No q follows: the hang-up itself has to end the run, and the change made before it stays in
  // CurrentScreen.
  Run("g" + HangUp);
  EXPECT_EQ(At(1, 1).terrain, TerrainGrass);
  Run("\x1b" "a" + HangUp);
  EXPECT_EQ(At(1, 1).character, 'a');
}

TEST_F(ScreenEditorTest, ImportReplacesTheWholeScreen) {
  MapScreen other = Blank(5);
  other.name.set("Far away");
  other.hotSpots[0].x = 3;
  other.reserved[100] = 7;
  WriteScreens("OTHER.DAT", {Blank(4), other});
  const MapScreen before = screen;
  mkfifo(Path("PIPE").c_str(), 0600);
  // What imports nothing says why on the command line until a key (the
  // space); a file that cannot be read is said before the record question.
  struct Case { std::string keys; bool imported; const char* said; };
  const Case cases[] = {
      {"LOTHER.DAT\r2\rq", true, nullptr},
      {"Lother.dat\r2\rq", true, nullptr},  // DOS names ignore letter case
      {"LOTHER.DAT\r3\r q", false, "That file holds 2 maps; there is no record 3."},
      {"LOTHER.DAT\r0\rq", false, nullptr},
      {"LOTHER.DAT\r-2\rq", false, nullptr},
      {"LOTHER.DAT\r65538\r q", false, "65538 does not fit: 1 to 32767."},  // not record 2
      {"LMISSING.DAT\r q", false, "That file does not exist."},
      {"L/nonexistent/x.dat\r q", false, "That file does not exist."},
      {"L.\r q", false, ". is no file of screens."},  // a directory
      {"LPIPE\r q", false, "PIPE is no file of screens."},
      {"L\r q", false, "That file does not exist."},  // MAP.DAT, which is not there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    screen = before;
    MapFilePath = "MAP.DAT";
    const EditorRun run = RunEditorOnKeys([this] { EditMapScreen(screen, ""); }, c.keys);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(BytesOf(screen), BytesOf(c.imported ? other : before));
    if (c.said) {
      // At the key that ends the message: on row 24, then the screen redrawn.
      const ScreenShot& at = run.WaitShowing(c.said);
      EXPECT_EQ(at.RowText(24).substr(0, 2 + strlen(c.said)), "  " + std::string(c.said)) << at.RowText(24);
      EXPECT_EQ(run.waits.back().RowText(24).find(c.said), std::string::npos);
    }
  }
  EXPECT_EQ(MapFilePath, "MAP.DAT");  // the last name typed stays for the run
  // A default longer than the 40-character field is taken whole by Enter.
  const std::string deep = "a/" + std::string(30, 'b') + "/" + std::string(20, 'c') + "/OTHER.DAT";
  std::filesystem::create_directories(Path(deep).substr(0, Path(deep).rfind('/')));
  std::filesystem::copy_file(Path("OTHER.DAT"), Path(deep));
  MapFilePath = deep;
  Run("L\r2\rq");
  EXPECT_EQ(BytesOf(screen), BytesOf(other));
  EXPECT_EQ(MapFilePath, deep);
}

// The screen editor seen while it waits for a key: marks, prompts, boxes
// and fields where the sysop meets them.
class EditorWaitTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    FillBlankScreen(screen, 1);
  }
  EditorRun Screen(const std::string& keys) {
    return RunEditorOnKeys([this] { EditMapScreen(screen, ""); }, keys);
  }
};

TEST_F(EditorWaitTest, ArrowMarkAboveTheCursor) {
  const EditorRun r = Screen(Down + Right);
  ASSERT_EQ(r.waits.size(), 3u);
  // Row 1: no mark; the cell keeps its picture.
  EXPECT_EQ(r.waits[0].CharAt(1, 1), 176);
  EXPECT_EQ(r.waits[0].cursorX, 1);
  EXPECT_EQ(r.waits[0].cursorY, 1);
  EXPECT_EQ(r.waits[0].cursorShape, CursorShape::Block);
  // Row 2: the arrow in row 1 of the same column, bright white on green.
  EXPECT_EQ(r.waits[1].CharAt(1, 1), 25);
  EXPECT_EQ(r.waits[1].AttrAt(1, 1), 0x2F);
  EXPECT_EQ(r.waits[1].RowText(21), "X: 1 Y: 2     Type: Unpassable");
  // It follows the cursor and the old one is drawn back.
  EXPECT_EQ(r.waits[2].CharAt(1, 1), 176);
  EXPECT_EQ(r.waits[2].AttrAt(1, 1), 0x03);
  EXPECT_EQ(r.waits[2].CharAt(2, 1), 25);
  EXPECT_EQ(r.waits[2].cursorX, 2);
  EXPECT_EQ(r.waits[2].cursorY, 2);
}

TEST_F(EditorWaitTest, PromptsOfTheScreenEditor) {
  const EditorRun r = Screen("\x1bx\x1bS");
  ASSERT_EQ(r.waits.size(), 5u);
  const ScreenShot& text = r.WaitShowing("Text entry mode");
  EXPECT_EQ(text.RowText(23), "  Text entry mode - type or hold down Alt and enter ascii value");
  EXPECT_EQ(text.AttrAt(3, 23), 0x1F);
  EXPECT_EQ(r.waits[3].RowText(23), "");  // after the Escape that ends it
  // The stamp's question over the picture, at the cursor.
  EXPECT_EQ(r.WaitShowing("You sure?").Text(2, 1, 9), "You sure?");
}

TEST_F(EditorWaitTest, HardCellsAreRedStars) {
  screen.cells[1][0].terrain = TerrainGrass;
  const EditorRun r = Screen("H");
  const ScreenShot& s = r.WaitShowing("these are the blocks you cannot pass");
  EXPECT_EQ(s.CharAt(1, 1), '*');
  EXPECT_EQ(s.AttrAt(1, 1), 0x04);
  EXPECT_EQ(s.CharAt(2, 1), 176);  // grass shows its picture
  EXPECT_EQ(s.CharAt(80, 20), '*');
  EXPECT_EQ(s.RowText(24), "  Ok, so these are the blocks you cannot pass.  Hit a key.");
}

TEST_F(EditorWaitTest, HelpBox) {
  const EditorRun r = Screen("?");
  const ScreenShot& s = r.WaitShowing(" HELP SCREEN ");
  // The frame from column 1 to 72, the title centred on its top edge.
  EXPECT_EQ(s.CharAt(1, 2), 218);
  EXPECT_EQ(s.CharAt(72, 2), 191);
  EXPECT_EQ(s.Text(30, 2, 13), " HELP SCREEN ");
  EXPECT_EQ(s.CharAt(1, 17), 192);
  EXPECT_EQ(s.Text(3, 5, 52), "  g = Grass, r = Rocky, w = Water, f = forest       ");
  // On the frame's bottom edge, as the help texts stand.
  EXPECT_EQ(s.Text(3, 17, 30), "  Commands ARE case sensitive.");
  EXPECT_EQ(s.AttrAt(5, 5), 0x1F);
  EXPECT_EQ(s.cursorX, 4);
  EXPECT_EQ(s.cursorY, 17);
}

TEST_F(EditorWaitTest, HotSpotFormAndItsFields) {
  HotSpot& h = screen.hotSpots[0];
  h.x = 1;
  h.y = 1;
  h.warpMap.set(1234);
  h.refFile.set("TOWN.REF");
  h.refName.set("INN");
  const EditorRun r = Screen("m\r\r\r\r\r\r");
  ASSERT_EQ(r.waits.size(), 8u);
  const ScreenShot& s = r.WaitShowing(" Hot Spot editing ");  // at the first field
  EXPECT_EQ(s.Text(33, 3, 18), " Hot Spot editing ");
  for (const auto& [row, text] : {std::pair{5, "  X: 1     Y: 1     <- Set these two to 0 to delete hotspot"s},
                                  std::pair{7, "  Map #: 1,234  X: 0     Y: 0    "s},
                                  std::pair{9, "  File to read from: TOWN.REF       Ref name: INN"s}})
    EXPECT_EQ(s.Text(6, row, int(text.size())), text);
  EXPECT_EQ(s.cursorX, 11);
  EXPECT_EQ(s.cursorY, 5);
  EXPECT_EQ(s.AttrAt(11, 5), 0x5F);  // white on magenta, 2 + 1 cells
  EXPECT_EQ(s.AttrAt(13, 5), 0x5F);
  // Each field in its turn, at its column.
  const std::pair<int, int> at[] = {{20, 5}, {15, 7}, {25, 7}, {34, 7}, {27, 9}, {52, 9}};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(r.waits[k + 2].cursorX, at[k].first) << k;
    EXPECT_EQ(r.waits[k + 2].cursorY, at[k].second) << k;
  }
  EXPECT_EQ(r.waits[3].Text(15, 7, 4), "1234");  // offered without commas
}

TEST_F(EditorWaitTest, EleventhHotSpotBox) {
  for (int i = 0; i < 10; ++i) {
    screen.hotSpots[i].x = Int8(i + 1);
    screen.hotSpots[i].y = 20;
  }
  const EditorRun r = Screen("m");
  const ScreenShot& s = r.WaitShowing(" A SLIGHT PROBLEM ");
  EXPECT_NE(s.RowText(3).find(" A SLIGHT PROBLEM "), std::string::npos);
  for (const auto& [row, text] : {std::pair{5, "  You have already defined 10 hotspots, this is the max. "s},
                                  std::pair{7, "  You can DELETE hotspots by entering 0 for the X & Y."s}})
    EXPECT_EQ(s.Text(6, row, int(text.size())), text);
  EXPECT_EQ(s.cursorX, 6);
  EXPECT_EQ(s.cursorY, 8);
}

TEST_F(EditorWaitTest, GeneralInfoForm) {
  screen.refChance.set(12345);
  screen.noFighting = 1;
  const EditorRun r = Screen("z");
  const ScreenShot& s = r.WaitShowing(" General Info ");
  EXPECT_NE(s.RowText(3).find(" General Info "), std::string::npos);
  EXPECT_EQ(s.Text(6, 5, 23), "  Screen Name: Screen 1");
  EXPECT_EQ(s.Text(6, 8, 45), "  Chances of running this ref are 1 in 12,345");
  EXPECT_EQ(s.Text(6, 9, 47), "  Is player fighting allowed on this screen? :N");
  EXPECT_EQ(s.AttrAt(6 + 2, 5), 0x12);
  EXPECT_EQ(s.cursorX, 21);
  EXPECT_EQ(s.cursorY, 5);
}

}  // namespace
