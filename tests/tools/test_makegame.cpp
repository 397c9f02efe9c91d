// The sample game generator: the same bytes on every run, files of whole
// records, and a world whose references all lead somewhere.
#include <sys/wait.h>

#include <sstream>

#include "players/player_records.h"
#include "tests/world/world_support.h"
#include "world/mapscreen.h"
#include "world/worldfile.h"

using namespace worldtest;

namespace {

// The generator runs as a separate process, so the tests see its exit code and files just as a
// user would.
const std::string MakeGame = std::string(VALE_BIN_DIR) + "/tools/makegame";

class MakeGameTest : public GameDirTest {
 protected:
  // The single quotes let the shell take a path with spaces as one argument; a path must not
  // contain a single quote itself. A failed assertion leaves only this helper, so the calling test
  // still goes on to its own checks.
  void Make(const std::string& target) {
    ASSERT_EQ(std::system(("'" + MakeGame + "' '" + target + "'").c_str()), 0);
  }
};

TEST_F(MakeGameTest, SameBytesEveryRunAndWholeRecords) {
  Make(Path("a"));
  Make(Path("b"));
  struct Case { const char* name; size_t size; };
  // Fixed sizes are written as record count times record size where there are several records.
  // Size 0 marks a file whose length is left open: it must only be non-empty and equal in both
  // runs.
  const Case files[] = {
      {"GAME.DAT", 2222},          {"ITEMS.DAT", 20196},   {"TRADER.DAT", 8 * 1193},
      {"MAP.DAT", 4 * 11451},      {"WORLD.DAT", 6231},    {"UPDATE.TMP", 3 * 7},
      {"TOWER.dat", 2 * 11451},    {"TOWER.rud", 0},       {"VARLIST.DAT", 0},
      {"NODE1.DAT", 0},
  };
  size_t count = 0;
  for (const auto& e : std::filesystem::directory_iterator(Path("a"))) {
    (void)e;
    ++count;
  }
  // The count catches a file that the table doesn't name; the loop after it checks the named ones.
  EXPECT_EQ(count, std::size(files));
  for (const Case& c : files) {
    const Bytes a = ReadBytes(Path("a/") + c.name), b = ReadBytes(Path("b/") + c.name);
    EXPECT_FALSE(a.empty()) << c.name;
    EXPECT_EQ(a, b) << c.name;
    if (c.size) {
      EXPECT_EQ(a.size(), c.size) << c.name;
    }
  }
  const std::string node = ReadText(Path("a/NODE1.DAT"));
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(node.rfind("**Ewan Tolk's Node Data System, for node 1\r\n", 0), 0u);
  EXPECT_EQ(std::count(node.begin(), node.end(), '\n'), 16);
  EXPECT_EQ(std::count(node.begin(), node.end(), '\r'), 16);
}

TEST_F(MakeGameTest, WorldScreensPlayersAndModuleFitTogether) {
  Make(dir);
  WorldRecord world;
  ASSERT_TRUE(LoadWorld(world, missing));
  const int16_t screens = MapRecordCount(Path("MAP.DAT"));
  int placed = 0, hidden = 0;
  for (int b = 1; b <= 1600; ++b) {
    const int16_t m = world.blockMap[b - 1].get();
    // A block entry is a 1-based record number in MAP.DAT, and 0 means the block has no screen.
    // The highest valid number therefore equals the record count.
    if (m == 0) continue;
    ++placed;
    EXPECT_LE(m, screens) << "block " << b;
    if (world.hidden[b - 1]) ++hidden;
    MapScreen screen;
    ReadMapScreen(m, screen);
    EXPECT_GE(screen.name.get().size(), 2u);
    for (const HotSpot& h : screen.hotSpots) {
      // A slot is free only when both coordinates are 0. A spot with just one of them 0 goes on
      // and fails the range check.
      if (h.x == 0 && h.y == 0) continue;
      EXPECT_TRUE(h.x >= 1 && h.x <= 80 && h.y >= 1 && h.y <= 20) << "screen " << m;
      // A hot spot leads to another screen or, with warp map 0, to a named ref, so one of the two
      // has to be filled in.
      const int16_t warp = h.warpMap.get();
      if (warp) {
        EXPECT_LE(warp, screens) << "screen " << m;
      } else {
        EXPECT_FALSE(h.refName.get().empty()) << "screen " << m;
      }
    }
  }
  // Four records in MAP.DAT need four placed blocks; a screen that no block uses would make the
  // counts differ.
  EXPECT_EQ(placed, screens);
  EXPECT_EQ(hidden, 1);

  // The module's screen lines: one block that has a screen, one that has none.
  std::istringstream rud(ReadText(Path("TOWER.rud")));
  std::vector<bool> blockHasScreen;
  for (std::string line; std::getline(rud, line);) {
    std::istringstream words(line);
    std::string key;
    int block = 0, record = 0;
    // The conditions run left to right: the two numbers are read only after the key has matched,
    // and a line lacking either is passed over. Reading by words also drops a carriage return at
    // the line's end.
    if (words >> key && key == "REPLACESCREEN:" && words >> block >> record) {
      EXPECT_LE(record, MapRecordCount(Path("TOWER.dat")));
      blockHasScreen.push_back(world.blockMap[block - 1].get() != 0);
    }
  }
  // The order counts too: the line for the block with a screen comes first.
  EXPECT_EQ(blockHasScreen, (std::vector<bool>{true, false}));

  // Players in every state the editors show; UPDATE.TMP has the ones on now.
  PlayerScan scan;
  ScanPlayers(scan);
  ASSERT_EQ(scan.count, 8);
  int onNow = 0, busy = 0, battling = 0, dead = 0, deleted = 0, coloured = 0;
  for (int16_t n = 1; n <= scan.count; ++n) {
    PlayerRecord player;
    ReadPlayer(n, player);
    // Each comparison adds 1 or 0, so a player can count in several states at once.
    onNow += player.onNow == 1;
    busy += player.busy.get() == 1;
    battling += player.battling == 1;
    dead += player.dead.get() == 1;
    deleted += player.deleted.get() == 1;
    coloured += player.handle.get().find('`') != std::string::npos;
  }
  EXPECT_EQ(onNow, 3);
  EXPECT_GT(busy, 0);
  EXPECT_GT(battling, 0);
  EXPECT_GT(dead, 0);
  EXPECT_GT(deleted, 0);
  EXPECT_GT(coloured, 4);
  // Three players on now give 21 bytes, one 7-byte record each.
  EXPECT_EQ(ReadBytes(Path("UPDATE.TMP")).size(), size_t(onNow) * 7);
}

TEST(MakeGameUsage, NeedsOneDirectory) {
  EXPECT_NE(std::system(("'" + MakeGame + "' >/dev/null 2>&1").c_str()), 0);
}

TEST_F(MakeGameTest, OptionsPrintTheUsageAndMakeNoDirectory) {
  struct Case { const char* arg; int code; bool onStdout; };
  const Case cases[] = {{"--help", 0, true}, {"-h", 0, true}, {"-x", 2, false}, {"--dir", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    // The command changes into the test directory first, so a directory wrongly made from an
    // option would appear where the last check of the loop looks. MakeGame must be an absolute
    // path for this to work. The two output streams go to separate files, so text on the wrong one
    // is noticed.
    const std::string cmd = "cd '" + dir + "' && '" + MakeGame + "' " + c.arg + " >out 2>err";
    const int status = std::system(cmd.c_str());
    // The result of system is a wait status, not the exit code; it has to be decoded before it is
    // compared with 2.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.code);
    const std::string out = ReadText(Path("out")), err = ReadText(Path("err"));
    // For "-x" the error output must begin with "makegame: unknown option -x" and then the usage
    // line; for the help options the usage comes first.
    const std::string lead = c.onStdout ? "" : "makegame: unknown option " + std::string(c.arg) + "\n";
    EXPECT_EQ((c.onStdout ? out : err).rfind(lead + "usage: makegame DIR\n", 0), 0u);
    EXPECT_EQ(c.onStdout ? err : out, "");
    EXPECT_FALSE(PathExists(Path(c.arg)));
  }
  // A directory whose name begins with "-" is still made when named by a path.
  Make(Path("-x"));
  EXPECT_TRUE(PathExists(Path("-x/GAME.DAT")));
}

}  // namespace
