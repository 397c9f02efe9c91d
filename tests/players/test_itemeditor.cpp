#include "players/itemeditor.h"

#include "tests/players/editor_fixture.h"
#include "tests/support/editor_run.h"

namespace {

class ItemEditorTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    // Random bytes everywhere, so that every byte the editor does not own
    // is seen to come back as loaded.
    loaded = RandomBytes(sizeof table, 11);
    std::memcpy(&table, loaded.data(), sizeof table);
    ItemRecord& first = table.items[0];
    first.name.set("`4Red Sword");
    first.actionText.set("swings");
    first.isArmour = 0;
    first.isWeapon = 2;
    first.canSell = 1;
    first.refName.set("SWORD");
    first.useText.set("You swing it");
    first.goldValue.set(1500);
    first.usedOnce = 0;
    first.breakChance.set(0);
    first.description.set("A red sword");
    first.weaponStrength.set(-12);
    first.armourDefence.set(1234);
    first.questItem = 0;
    loaded = BytesOf(&table, sizeof table);
  }
  void Edit(const std::string& keys) { Run(keys, [this] { EditItems(table); }); }
  Bytes loaded;
};

TEST_F(ItemEditorTest, ScreenShowsEighteenLinesWithTheBarRowsOfTheKeys) {
  Edit("Q");
  const std::vector<std::string> expected = {
      "  VALE II ITEM EDITOR  editing item (1 of 99)",
      "  (A) Name of the item  : Red Sword",
      "  (B) Action string     : swings",
      "  (C) Used as armour?   : No",
      "  (D) Used as weapon?   : Yes",
      "  (E) Can be sold?      : Yes",
      "  (F) Ref, If \"Usable\"? : SWORD",
      "  (G) Use string        : You swing it",
      "  (H) Gold value        : 1,500",
      "  (I) Used only once?   : No",
      "  (J) Breaks 1 out of   : Never breaks.",
      "  (K) Description       : A red sword",
      "  (L) Weapon Strength   : -12",
      "  (M) Armour Defence    : 1,234",
      "  (N) Quest item?       : No",
      "  (*) Show all items.",
      "  ([) Go back an account",
      "  (]) Go forward an account",
      "  (Q) Quit",
  };
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(RowText(int(3 + i)), expected[i]) << "row " << 3 + i;
  EXPECT_EQ(AttrAt(3, 3), 0x1F);
  EXPECT_EQ(AttrAt(27, 4), 0x04);   // the name's own colour code
  EXPECT_EQ(AttrAt(27, 6), 0x04);   // "No " red
  EXPECT_EQ(AttrAt(27, 7), 0x0F);   // "Yes" white
  // Q is on row 21: Up from the first line puts the bar there.
  Edit(key::Up + "\r");
  EXPECT_EQ(ReadBytes(Path("ITEMS.DAT")), loaded);
}

// Each script edits item 1 (or the items the wrap reaches) and leaves with
// Q; the file then holds the loaded table with exactly those changes.
TEST_F(ItemEditorTest, EditsTogglesAndWrapsReachTheFileOnlyOnQ) {
  struct Case {
    const char* name;
    std::string keys;
    void (*change)(ItemTableRecord&);
  } cases[] = {
      {"30 characters into the name", "A" + std::string(35, 'x') + "\rQ",
       [](ItemTableRecord& t) { t.items[0].name.set(std::string(30, 'x')); }},
      {"40 characters into the use string keep 30", "G" + std::string(40, 'u') + "\rQ",
       [](ItemTableRecord& t) { t.items[0].useText.set(std::string(30, 'u')); }},
      {"gold with commas", "H2,500,000\rQ", [](ItemTableRecord& t) { t.items[0].goldValue.set(2500000); }},
      {"toggles: 2 and 1 become 0, 0 becomes 1", "CDEIN" "Q",
       [](ItemTableRecord& t) {
         t.items[0].isArmour = 1; t.items[0].isWeapon = 0; t.items[0].canSell = 0;
         t.items[0].usedOnce = 1; t.items[0].questItem = 1;
       }},
      {"breaks 1 out of 3", "J3\rQ", [](ItemTableRecord& t) { t.items[0].breakChance.set(3); }},
      {"strength and defence", "L-50\rM9999\rQ",
       [](ItemTableRecord& t) { t.items[0].weaponStrength.set(-50); t.items[0].armourDefence.set(9999); }},
      {"text that is no number stores 0", "Mabc\rQ", [](ItemTableRecord& t) { t.items[0].armourDefence.set(0); }},
      {"[ on item 1 reaches 99", "[A99\rQ", [](ItemTableRecord& t) { t.items[98].name.set("99"); }},
      {"] on item 99 reaches 1", "[]A1st\rQ", [](ItemTableRecord& t) { t.items[0].name.set("1st"); }},
      {"an edit stays with its item across pages", "AOne\r]ATwo\r[Q",
       [](ItemTableRecord& t) { t.items[0].name.set("One"); t.items[1].name.set("Two"); }},
      {"escape in a field keeps the old text, in the menu redraws", "Azzz\x1b\x1bQ", [](ItemTableRecord&) {}},
  };
  for (const Case& c : cases) {
    std::memcpy(&table, loaded.data(), sizeof table);
    ItemTableRecord want;
    std::memcpy(&want, loaded.data(), sizeof want);
    c.change(want);
    Edit(c.keys);
    EXPECT_EQ(ReadBytes(Path("ITEMS.DAT")), BytesOf(&want, sizeof want)) << c.name;
  }
}

TEST_F(ItemEditorTest, NumbersAreOfferedPlainAndShownWithCommas) {
  // The field of H: the value offered without commas, white on blue;
  // Enter keeps it and the line shows it with commas again.
  const EditorRun run = RunEditorOnKeys([this] { EditItems(table); }, "H\rJ3\rQ");
  ASSERT_TRUE(run.returned);
  const ScreenShot& field = run.WaitShowing("Gold value        : 1500");
  EXPECT_EQ(field.RowText(11), "  (H) Gold value        : 1500");
  EXPECT_EQ(field.AttrAt(27, 11), 0x1F);
  EXPECT_EQ(field.AttrAt(37, 11), 0x1F);  // the field's 11 cells
  EXPECT_EQ(run.waits[2].RowText(11), "  (H) Gold value        : 1,500");  // after its Enter
  EXPECT_EQ(run.end.RowText(13), "  (J) Breaks 1 out of   : 3");
}

// Values the game stored wider than their fields are offered whole, so the
// key and Enter alone keep them (a cut field stored 10,000 as 1,000); a
// number beyond 32 bits is refused like any value that does not fit.
TEST_F(ItemEditorTest, WideValuesStayOnEnterAndNumbersBeyond32BitsAreRefused) {
  ItemRecord& first = table.items[0];
  first.breakChance.set(10000);
  first.weaponStrength.set(-1000);
  first.goldValue.set(INT32_MIN);
  loaded = BytesOf(&table, sizeof table);
  const EditorRun run = RunEditorOnKeys([this] { EditItems(table); }, "J\rL\rH\r" "H9999999999\r Q");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.WaitShowing("Breaks 1 out of   : 10000").RowText(13), "  (J) Breaks 1 out of   : 10000");  // the field, whole
  EXPECT_EQ(run.end.RowText(11), "  (H) Gold value        : -2,147,483,648");
  EXPECT_EQ(ReadBytes(Path("ITEMS.DAT")), loaded);
}

TEST_F(ItemEditorTest, ItemListHoldsNamesOfTwoCharactersOrMoreWithTheirCost) {
  std::memset(&table, 0, sizeof table);
  table.items[0].name.set("`4Red Sword");
  table.items[0].goldValue.set(1500);
  table.items[1].name.set("X");  // a single character: left out
  table.items[9].name.set("Shield");
  table.items[9].goldValue.set(-1000);
  table.items[98].name.set("Last one");
  table.items[50].name.length = 255;  // damaged: read as its 30 characters
  std::memset(table.items[50].name.chars, 'n', 30);
  table.items[98].goldValue.set(2147483647);
  WriteBytes(Path("ITEMS.TXT"), Bytes(5000, 'o'));  // an old list is replaced
  // The list is shown, then the pause waits for a key.
  const EditorRun run = RunEditorOnKeys([this] { WriteItemList(table); }, "");
  ASSERT_FALSE(run.returned);
  EXPECT_EQ(run.end.RowText(3), "  Create item list and saving as ITEMS.TXT...");
  EXPECT_EQ(run.end.RowText(5), "  #1 Red Sword  (cost: 1,500)");
  EXPECT_EQ(run.end.AttrAt(6, 5), 0x04);  // the colour code takes effect in the display
  EXPECT_EQ(run.end.RowText(6), "  #10 Shield  (cost: -1,000)");
  EXPECT_EQ(run.end.RowText(8), "  #99 Last one  (cost: 2,147,483,647)");
  EXPECT_EQ(run.end.RowText(9), "  [MORE]");
  const std::string text =
      "  #1 `4Red Sword  (cost: 1,500)\r\n"
      "  #10 Shield  (cost: -1,000)\r\n"
      "  #51 nnnnnnnnnnnnnnnnnnnnnnnnnnnnnn  (cost: 0)\r\n"
      "  #99 Last one  (cost: 2,147,483,647)\r\n";
  EXPECT_EQ(ReadBytes(Path("ITEMS.TXT")), Bytes(text.begin(), text.end()));
}

TEST_F(ItemEditorTest, NoNamedItemLeavesNoListAndSaysItIsMissing) {
  std::memset(&table, 0, sizeof table);
  table.items[4].name.set("A");
  WriteBytes(Path("ITEMS.TXT"), Bytes(10, 'o'));
  // The list key inside the editor, then Q: the editor comes back after the
  // pause and saves.
  Edit("*xQ");
  EXPECT_FALSE(std::filesystem::exists(Path("ITEMS.TXT")));
  ItemTableRecord want{};
  want.items[4].name.set("A");
  EXPECT_EQ(ReadBytes(Path("ITEMS.DAT")), BytesOf(&want, sizeof want));
}

// The list from the editor holds the item being edited as it stands.
TEST_F(ItemEditorTest, TheListShowsTheItemBeingEdited) {
  std::memset(&table, 0, sizeof table);
  RunEditorOnKeys([this] { EditItems(table); }, "]AShield\rH25\r*");
  const std::string text = "  #2 Shield  (cost: 25)\r\n";
  EXPECT_EQ(ReadBytes(Path("ITEMS.TXT")), Bytes(text.begin(), text.end()));
}

// A list that cannot be written is reported, naming the file, and what is
// there stays (here a directory in the list's place).
TEST_F(ItemEditorTest, AListThatCannotBeWrittenIsReported) {
  std::memset(&table, 0, sizeof table);
  table.items[0].name.set("Sword");
  std::filesystem::create_directory(Path("ITEMS.TXT"));
  const EditorRun run = RunEditorOnKeys([this] { WriteItemList(table); }, "");
  EXPECT_EQ(run.end.RowText(4), "  ITEMS.TXT could not be written: error 5, File access denied.");
  EXPECT_EQ(run.end.RowText(5), "  The list on disk is unchanged.");
  EXPECT_TRUE(std::filesystem::is_directory(Path("ITEMS.TXT")));
}

TEST_F(ItemEditorTest, MissingListMessage) {
  std::memset(&table, 0, sizeof table);
  ClearHeadlessKeys();
  AddHeadlessKeys("x");
  WriteItemList(table);
  EXPECT_EQ(RowText(5), "File ITEMS.TXT missing - please inform sysop");
}

// A dropped connection leaves the editor as Q does: the table is saved.
TEST_F(ItemEditorTest, HangUpSavesLikeQ) {
  // A name confirmed with Enter is saved; one still being typed is not.
  for (const std::string& keys :
       {"]" + key::HangUp, "]AHung\r" + key::HangUp, "]AHu" + key::HangUp}) {
    SCOPED_TRACE(keys);
    std::filesystem::remove(Path("ITEMS.DAT"));
    std::memcpy(&table, loaded.data(), sizeof table);
    table.items[1].name.set("Dagger");  // a name a field gives back as it was
    const EditorRun run = RunEditorOnKeys([this] { EditItems(table); }, keys);
    EXPECT_TRUE(run.returned);
    ItemTableRecord want;
    std::memcpy(&want, loaded.data(), sizeof want);
    want.items[1].name.set("Dagger");
    if (keys.find('\r') != std::string::npos) want.items[1].name.set("Hung");
    EXPECT_EQ(ReadBytes(Path("ITEMS.DAT")), BytesOf(&want, sizeof want));
  }
}

}  // namespace
