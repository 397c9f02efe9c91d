#include "players/gamereset.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/gamedir.h"
#include "display/console.h"
#include "display/keycodes.h"
#include "platform/dosfile.h"
#include "tests/support/file_holder.h"
#include "tests/support/game_dir_test.h"
#include "tests/support/screen_text.h"
#include "tests/support/key_script.h"

using namespace std::string_literals;

namespace {

void Touch(const std::string& path) { std::ofstream(path, std::ios::binary) << "x"; }
bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class GameResetTest : public GameDirTest {
 protected:
  void Run(const std::string& keys) {
    ClearHeadlessKeys();
    AddHeadlessKeys(keys);
    ConsoleClearScreen();
    ResetGame();
  }
};

TEST_F(GameResetTest, TheNamesInTheirOrder) {
  const std::vector<std::string> names = ResetFileNames();
  ASSERT_EQ(names.size(), 247u);
  const std::vector<std::string> head(names.begin(), names.begin() + 9);
  EXPECT_EQ(head, (std::vector<std::string>{"TRADER.DAT", "BAR.TXT", "LOGNOW.TXT", "LOGOLD.TXT", "TIME.DAT",
                                            "UPDATE.TMP", "CASTLE1.DAT", "TRES1.DAT", "CASTLE2.DAT"}));
  EXPECT_EQ(names[45], "TRES20.DAT");
  EXPECT_EQ(names[46], "CASTLE4A.DAT");
  EXPECT_EQ(names[47], "BOUNTY.1");
  EXPECT_EQ(names[246], "BOUNTY.200");
}

// Only Y, in either case, resets; every other key deletes nothing. A key
// without a character is read whole: its scan code (Delete is "S") must not
// reach the main menu.
TEST_F(GameResetTest, OnlyYesResets) {
  struct Case { const char* name; std::string keys; bool resets; const char* echo; };
  const Case cases[] = {
      {"Y", "Y ", true, "Y"},        {"y", "y ", true, "Y"},       {"n", "n", false, "N"},
      {"Enter", "\r", false, ""},    {"Escape", "\x1b", false, ""},
      {"x", "x", false, "X"},        {"Delete", key::Delete, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Touch(GameDir + "TRADER.DAT");
    Run(c.keys + "Z");
    EXPECT_EQ(Exists(GameDir + "TRADER.DAT"), !c.resets);
    EXPECT_EQ(RowText(8), c.echo[0] ? "  Do it? [N] : "s + c.echo : "  Do it? [N] :"s);
    EXPECT_EQ(ReadKey(), 'Z') << "the prompt left a key behind";
    if (!c.resets) {
      EXPECT_EQ(RowText(11), "");
    }
  }
  // A dropped connection is no yes either.
  Run(key::HangUp);
  EXPECT_TRUE(Exists(GameDir + "TRADER.DAT"));
}

TEST_F(GameResetTest, DeletesTheGameStateAndKeepsTheDefinitions) {
  for (const std::string& name : ResetFileNames()) Touch(GameDir + name);
  Touch(GameDir + "bounty.150");  // names are found in any letter case
  unlink((GameDir + "BOUNTY.150").c_str());
  const std::vector<std::string> kept = {"GAME.DAT",   "ITEMS.DAT",    "WORLD.DAT",    "MAP.DAT",   "VARLIST.DAT",
                                         "BOUNTY.201", "CASTLE21.DAT", "CASTLE01.DAT", "BOUNTY.0",  "NODE1.DAT"};
  for (const std::string& name : kept) Touch(GameDir + name);

  Run("Y ");
  for (const std::string& name : ResetFileNames()) EXPECT_FALSE(Exists(GameDir + name)) << name;
  EXPECT_FALSE(Exists(GameDir + "bounty.150"));
  for (const std::string& name : kept) EXPECT_TRUE(Exists(GameDir + name)) << name;

  const std::vector<std::string> screen = {
      "",
      "",
      "  Resetting VALE II: Far Reach",
      "-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-",
      "  This option will COMPLETELY restart the game by deleting",
      "  the TRADER.DAT file, daily happenings, etc.",
      "",
      "  Do it? [N] : Y",
      "",
      "",
      "  **STANDBY, NOW RESETTING GAME**",
      "",
      "    All finished!",
      "",
      "",
  };
  EXPECT_EQ(ScreenLines(1, 15), screen);
  EXPECT_EQ(AttrAt(3, 11), 0x0F);   // the standby line in white
  EXPECT_EQ(AttrRun(13, 3, 3), "1F 1F 1F");  // the closing line white on blue
  EXPECT_EQ(AttrAt(20, 13) & 0x70, 0x00);

  // A second run finds nothing and ends the same way.
  Run("Y ");
  EXPECT_EQ(ScreenLines(1, 15), screen);
}

// Files that a node holds open cannot be deleted; they are named before the
// closing line, since the game is then not reset.
TEST_F(GameResetTest, FilesStillThereAreListed) {
  Touch(GameDir + "TRADER.DAT");
  Touch(GameDir + "BOUNTY.7");
  Touch(GameDir + "TIME.DAT");
  Holder trader(GameDir + "TRADER.DAT", DosReadDenyNone);
  Holder bounty(GameDir + "BOUNTY.7", DosWriteDenyAll);  // it does not open for reading now
  ASSERT_TRUE(trader.Held());
  ASSERT_TRUE(bounty.Held());
  Run("Y ");
  EXPECT_FALSE(Exists(GameDir + "TIME.DAT"));
  EXPECT_TRUE(Exists(GameDir + "TRADER.DAT"));
  EXPECT_TRUE(Exists(GameDir + "BOUNTY.7"));
  EXPECT_EQ(RowText(12), "");
  EXPECT_EQ(RowText(13), "  These files could not be deleted, the game is not completely reset:");
  EXPECT_EQ(RowText(14), "   TRADER.DAT BOUNTY.7");
  EXPECT_EQ(RowText(16), "    All finished!");
  EXPECT_EQ(AttrAt(3, 13), 0x04);
}

}  // namespace
