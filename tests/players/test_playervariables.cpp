/*
 * Drives the byte, long and item editors with scripted keys, then checks both the player record in
 * memory and the text and colours on the screen. Where a test needs variable names it first writes
 * VARLIST.DAT, from which the shared VariableNames is filled. Record indexes are one below the
 * numbers typed: variable 5 is byteVars[4], item 7 is itemsHeld[6]. Screen rows and columns count
 * from 1.
 */
#include "players/playervariables.h"

#include "tests/players/editor_fixture.h"
#include "tests/support/editor_run.h"

namespace {

class PlayerVariablesTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    player = MakePlayer("Bob", "Robert", 5);
    // Item rows appear only for amounts other than zero, so an amount left by MakePlayer would
    // shift the rows the tests expect.
    for (auto& v : player.itemsHeld) v.set(0);
    for (auto& v : player.longVars) v.set(0);
    for (auto& v : player.byteVars) v = 0;
  }
  void WriteVarList(const std::string& text) { WriteBytes(Path("VARLIST.DAT"), Bytes(text.begin(), text.end())); }
  void Names(char letter) {
    // Read from the game directory, whatever the current directory is.
    ASSERT_EQ(chdir("/"), 0);
    LoadVariableNames(letter);
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  PlayerRecord player{};
};

TEST_F(PlayerVariablesTest, NameLinesByKindNumberAndLength) {
  WriteVarList(
      "`t05 Strength of arm\r\n"
      "   `t07 First name\r\n"
      "`t07  Second  name \r\n"       // the later line wins; inner spaces kept
      "`t5 Single digit\r\n"          // characters 3 and 4 are "5 ": no number
      "`t00 Zero\r\n"
      "`t-5 Minus\r\n"
      "`tAB Letters\r\n"
      "`T03 Upper case kind\r\n"
      "t`04 No backtick first\r\n"
      "`p10 Last day\r\n"
      "`t99 " + std::string(70, 'n') + "\r\n"
      "`t42 " + std::string(300, 'w') + "\r\n"  // longer than 255: the first 255 are read
      "`t98 no line end");
  Names('t');
  EXPECT_EQ(VariableNames.names[4], "Strength of arm");
  EXPECT_EQ(VariableNames.names[6], "Second  name");
  // Names are cut to 60 characters: the 70 written here leave 60, and so do the 255 that are read
  // of variable 42's line.
  EXPECT_EQ(VariableNames.names[98], std::string(60, 'n'));
  EXPECT_EQ(VariableNames.names[41], std::string(60, 'w'));
  EXPECT_EQ(VariableNames.names[97], "no line end");
  EXPECT_EQ(VariableNames.names[9], "");
  int named = 0;
  for (const std::string& n : VariableNames.names) named += !n.empty();
  // The five are 5, 7, 42, 98 and 99; the count proves that the malformed lines filled no other
  // slot.
  EXPECT_EQ(named, 5);
  // The long names replace the byte names.
  Names('p');
  EXPECT_EQ(VariableNames.names[9], "Last day");
  EXPECT_EQ(VariableNames.names[4], "");
  std::filesystem::remove(Path("VARLIST.DAT"));
  Names('p');
  EXPECT_EQ(VariableNames.names[9], "");
}

TEST_F(PlayerVariablesTest, ByteScreenListsNamedVariablesAndStoresValuesThatFit) {
  WriteVarList("`t05 Strength\r\n`t09 X\r\n`t12 `4Luck\r\n");
  player.byteVars[4] = 17;
  player.byteVars[8] = 3;  // a one-character name is no name: not listed
  // 5 := 200; 5 := 300 is refused; 9 (unnamed) := 255; -1 changes nothing.
  Run("5\r200\r" "5\r300\r " "9\r255\r" "-1\r" "\r", [this] { EditByteVariables(player); });
  EXPECT_EQ(player.byteVars[4], 200);
  EXPECT_EQ(player.byteVars[8], 255);
  EXPECT_EQ(RowText(3), "  Byte variables that are not set to 0...");
  EXPECT_EQ(RowText(4), "");
  EXPECT_EQ(RowText(5), "  Var 5  is 200       (Strength)");
  // The name decides whether a row appears, not the value: 12 is listed at 0, while 9 holds 255
  // and is left out.
  EXPECT_EQ(RowText(6), "  Var 12 is 0         (Luck)");
  // The colour code takes up no column. The value starts at column 13 and fills ten, the bracket
  // stands at 23, so 24 is the L of Luck, in red.
  EXPECT_EQ(AttrAt(24, 6), 0x04);
  EXPECT_EQ(RowText(7), "");
  EXPECT_EQ(RowText(8), "  Enter # of variable to change, enter to quit: 0");
}

TEST_F(PlayerVariablesTest, ValuePromptStartsFromTheCurrentValue) {
  WriteVarList("`t05 Strength\r\n");
  player.byteVars[4] = 17;
  // The keys run out while the value prompt is open, so run.end shows the field before anything is
  // typed into it.
  const EditorRun run = RunEditorOnKeys([this] { EditByteVariables(player); }, "5\r");
  EXPECT_EQ(run.end.RowText(7), "  Enter # of variable to change, enter to quit: 5");
  EXPECT_EQ(run.end.RowText(8), "  What is variable 5's value? (max of 256): 17");
  EXPECT_EQ(run.end.AttrAt(45, 8), 0x1F);  // the field, white on blue
}

TEST_F(PlayerVariablesTest, LongScreenCutsWideValuesToTenCharacters) {
  WriteVarList("`p01 Experience\r\n`p10 Day last played\r\n`p20 Big\r\n`t20 Byte name\r\n");
  player.longVars[0].set(100000000);
  player.longVars[9].set(-5);
  // 20 := the largest value; 1 := 2,500,000,000 (beyond 32 bits) is
  // refused, where the number field reads it as 0; 30 := letters reads 0.
  player.longVars[29].set(77);
  Run("20\r2147483647\r" "1\r2500000000\r " "30\rabc\r" "\r", [this] { EditLongVariables(player); });
  EXPECT_EQ(player.longVars[19].get(), INT32_MAX);
  EXPECT_EQ(player.longVars[0].get(), 100000000);
  EXPECT_EQ(player.longVars[29].get(), 0);
  EXPECT_EQ(RowText(3), "  Long vars being used...");
  // With separators 100,000,000 has eleven characters; the column holds ten, so the last 0 is lost
  // and the name follows without a gap.
  EXPECT_EQ(RowText(5), "  Var 1  is 100,000,00(Experience)");
  EXPECT_EQ(RowText(6), "  Var 10 is -5        (Day last played)");
  EXPECT_EQ(RowText(7), "  Var 20 is 2,147,483,(Big)");
}

TEST_F(PlayerVariablesTest, ItemsHeldListsItemsWithAnAmountOtherThanZero) {
  table.items[2].name.set("`4Red Sword");
  table.items[6].name.set("Shield");
  table.items[9].name.set("Rope");
  player.itemsHeld[2].set(-3);  // negative: listed
  player.itemsHeld[6].set(1200);
  // 10 := 4; 7 := 99999 is refused (16 bits).
  Run("10\r4\r" "7\r99999\r " "\r", [this] { EditItemsHeld(player, table); });
  EXPECT_EQ(player.itemsHeld[9].get(), 4);
  EXPECT_EQ(player.itemsHeld[6].get(), 1200);
  EXPECT_EQ(RowText(3), "  Items he has...");
  EXPECT_EQ(RowText(5), "  Item 3 - Red Sword (amount: -3)");
  EXPECT_EQ(AttrAt(14, 5), 0x04);
  EXPECT_EQ(RowText(6), "  Item 7 - Shield (amount: 1,200)");
  EXPECT_EQ(RowText(7), "  Item 10 - Rope (amount: 4)");
  EXPECT_EQ(RowText(9), "  Enter # of item to change, enter to quit: 0");
}

TEST_F(PlayerVariablesTest, ItemAmountPrompt) {
  table.items[6].name.set("Shield");
  const EditorRun run = RunEditorOnKeys([this] { EditItemsHeld(player, table); }, "7\r");
  // With nothing held the list has no rows, which puts the number prompt on row 6 and this one on
  // row 7.
  EXPECT_EQ(run.end.RowText(7), "  How many Shield's should he have? 0");
}

}  // namespace
