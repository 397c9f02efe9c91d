// The world editors seen while they wait for a key: marks, prompts, boxes
// and fields where the sysop meets them.
#include "tests/support/editor_run.h"
#include "tests/world/editor_fixture.h"
#include "world/worldmapeditor.h"

using namespace worldtest;

namespace {

class EditorWaitTest : public EditorTest {
 protected:
  // CurrentScreen is program-wide, so it is filled anew here; otherwise hot spots or terrain set
  // by one test would still be there in the next.
  void SetUp() override {
    EditorTest::SetUp();
    FillBlankScreen(CurrentScreen, 1);
  }
  // The run keeps a shot of the screen at each wait for a key. In these tests a script of n keys
  // gives n + 1 waits: waits[0] is before the first key and waits[n] after the last.
  EditorRun Screen(const std::string& keys) {
    return RunEditorOnKeys([] { EditMapScreen(""); }, keys);
  }
  EditorRun Map(const std::string& keys) {
    return RunEditorOnKeys([] { WorldMapEditor(""); }, keys);
  }
};

TEST_F(EditorWaitTest, ArrowMarkAboveTheCursor) {
  const EditorRun r = Screen(Down + Right);
  // Down and Right are two bytes each but one key each, hence three waits.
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
  // Shade character 176 in colour 3 is what FillBlankScreen puts in every cell, so the old mark
  // has left no trace.
  EXPECT_EQ(r.waits[2].AttrAt(1, 1), 0x03);
  EXPECT_EQ(r.waits[2].CharAt(2, 1), 25);
  EXPECT_EQ(r.waits[2].cursorX, 2);
  EXPECT_EQ(r.waits[2].cursorY, 2);
}

TEST_F(EditorWaitTest, PromptsOfTheScreenEditor) {
  // Escape enters text mode, x is typed, Escape leaves it and S asks about the stamp. A hex escape
  // in a C++ string takes in all hex digits that follow it, so a key from 0-9 or a-f straight
  // after \x1b would need a split string.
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
  // Map cells are indexed column first, so this is column 2, row 1. All other cells keep terrain
  // 0, which can't be passed, and so turn into stars.
  CurrentScreen.cells[1][0].terrain = TerrainGrass;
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
  // A title of 13 cells in a frame of 72 leaves 59: 29 to its left and 30 to its right, so it
  // starts at column 30.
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
  // The spot lies at (1, 1), where the cursor starts, so m opens this spot with its stored values
  // instead of a new one.
  HotSpot& h = CurrentScreen.hotSpots[0];
  h.x = 1;
  h.y = 1;
  h.warpMap.set(1234);
  h.refFile.set("TOWN.REF");
  h.refName.set("INN");
  // After m, six Enters walk through the seven fields without leaving the last: waits[1] is the
  // first field and waits[7] the seventh.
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
  // waits[3] is the third field, the map number: the form shows 1,234 but the field holds the bare
  // digits.
  EXPECT_EQ(r.waits[3].Text(15, 7, 4), "1234");  // offered without commas
}

TEST_F(EditorWaitTest, EleventhHotSpotBox) {
  // The ten spots fill every slot and none is at the cursor on (1, 1), so m finds neither a spot
  // to edit nor a free slot.
  for (int i = 0; i < 10; ++i) {
    CurrentScreen.hotSpots[i].x = Int8(i + 1);
    CurrentScreen.hotSpots[i].y = 20;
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
  CurrentScreen.refChance.set(12345);
  CurrentScreen.noFighting = 1;
  const EditorRun r = Screen("z");
  const ScreenShot& s = r.WaitShowing(" General Info ");
  EXPECT_NE(s.RowText(3).find(" General Info "), std::string::npos);
  EXPECT_EQ(s.Text(6, 5, 23), "  Screen Name: Screen 1");
  EXPECT_EQ(s.Text(6, 8, 45), "  Chances of running this ref are 1 in 12,345");
  // The question asks whether fighting is allowed, while the field stores the opposite: noFighting
  // 1 shows as N.
  EXPECT_EQ(s.Text(6, 9, 47), "  Is player fighting allowed on this screen? :N");
  EXPECT_EQ(s.AttrAt(6 + 2, 5), 0x12);
  // The label with its two leading spaces and the space after the colon takes 15 cells from column
  // 6, so the field starts at column 21.
  EXPECT_EQ(s.cursorX, 21);
  EXPECT_EQ(s.cursorY, 5);
}

TEST_F(EditorWaitTest, PromptsOfTheWorldMapEditor) {
  WriteScreens("MAP.DAT", {Blank(1)});
  WorldRecord w;
  FillFreshWorld(w);
  // Block 1 points to record 1, the only screen in MAP.DAT; both files have to be in place before
  // the editor starts.
  w.blockMap[0].set(1);
  const auto* p = reinterpret_cast<const uint8_t*>(&w);
  WriteBytes(Path("WORLD.DAT"), Bytes(p, p + WorldRecordSize));

  const EditorRun f = Map("F");
  const ScreenShot& force = f.WaitShowing("Force block to reference");
  EXPECT_EQ(force.Text(27, 21, 46), "Force block to reference physical map record 1");
  // The prompt fills 46 cells from column 27, so its last character, the offered 1, is at column
  // 72, where the field begins.
  EXPECT_EQ(force.cursorX, 72);
  EXPECT_EQ(force.AttrAt(72, 21), 0x5F);

  const EditorRun e = Map("E\r");
  const ScreenShot& save = e.WaitShowing("Save/append this map");
  EXPECT_EQ(save.Text(3, 24, 43), "Save/append this map to what file? CRAP.DAT");
  // The question and its space take 35 cells from column 3, which puts the file name field at
  // column 38.
  EXPECT_EQ(save.cursorX, 38);
  EXPECT_EQ(save.AttrAt(38, 24), 0x1F);
  // Enter accepts the offered CRAP.DAT, the name set by the fixture. The fresh directory has no
  // such file yet, so the map becomes its record 1.
  EXPECT_EQ(e.WaitShowing("MAP ADDED AS RECORD").Text(3, 24, 38), "  MAP ADDED AS RECORD 1. (press a key)");
}

}  // namespace
