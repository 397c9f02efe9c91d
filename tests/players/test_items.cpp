#include "players/items.h"

#include "tests/support/game_dir_test.h"
#include "tests/support/screen_text.h"

namespace {

// On the test clock: windows and retries pass at once.
class ItemTableTest : public GameDirTest {
 protected:
  void SetUp() override {
    GameDirTest::SetUp();
    UseTestClock();
  }
  ItemTableRecord table{};
};

TEST_F(ItemTableTest, MissingFileIsCreatedEmptyWithItsMessage) {
  std::memset(&table, 0x55, sizeof table);
  AddHeadlessKeys("x");
  LoadItemTable(table);
  EXPECT_EQ(ReadBytes(Path("ITEMS.DAT")), Bytes(20196, 0));
  EXPECT_EQ(BytesOf(&table, sizeof table), Bytes(20196, 0));
  EXPECT_EQ(RowText(1), "  Creating ITEMS.DAT file from scratch.  Better put some in, eh.");
  EXPECT_EQ(RowText(2), "");  // the MORE prompt is erased
  EXPECT_EQ(Console.cursorY, 2);
}

// Every named field lies where the game expects it, and everything else,
// the bytes after a string's length included, travels with the table.
TEST_F(ItemTableTest, FieldsDecodeFromTheirOffsetsAndEveryByteRoundTrips) {
  Bytes file = RandomBytes(20196, 7);
  uint8_t* item7 = &file[6 * 204];
  const char name[] = "`4Red Sword";
  item7[0] = sizeof name - 1;
  std::memcpy(item7 + 1, name, sizeof name - 1);
  item7[31] = 255;  // damaged length byte: clamped to 40 on reading
  item7[77] = 0x40; item7[78] = 0x42; item7[79] = 0x0F; item7[80] = 0x00;  // 1000000
  item7[81] = 0xFF; item7[82] = 0xFF;  // -1
  item7[85] = 12; item7[86] = 0;
  item7[87] = 0x00; item7[88] = 0x80;  // -32768
  item7[91] = 3; std::memcpy(item7 + 92, "SWD", 3);
  item7[166] = 1;
  WriteBytes(Path("ITEMS.DAT"), file);

  LoadItemTable(table);
  const ItemRecord& it = table.items[6];
  EXPECT_EQ(it.name.get(), "`4Red Sword");
  EXPECT_EQ(it.actionText.get().size(), 40u);
  EXPECT_EQ(it.goldValue.get(), 1000000);
  EXPECT_EQ(it.breakChance.get(), -1);
  EXPECT_EQ(it.armourDefence.get(), 12);
  EXPECT_EQ(it.weaponStrength.get(), -32768);
  EXPECT_EQ(it.refName.get(), "SWD");
  EXPECT_EQ(it.questItem, 1);

  std::filesystem::remove(Path("ITEMS.DAT"));
  SaveItemTable(table);
  EXPECT_EQ(ReadBytes(Path("ITEMS.DAT")), file);
}

TEST_F(ItemTableTest, LongerFileIsReadInPartAndReplacedByOneRecord) {
  const Bytes file = RandomBytes(20196 + 500, 8);
  WriteBytes(Path("ITEMS.DAT"), file);
  LoadItemTable(table);
  SaveItemTable(table);
  EXPECT_EQ(ReadBytes(Path("ITEMS.DAT")), Bytes(file.begin(), file.begin() + 20196));
}

}  // namespace
