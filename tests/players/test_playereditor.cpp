#include "players/playereditor.h"

#include "tests/support/file_holder.h"

#include "tests/players/editor_fixture.h"
#include "tests/support/editor_run.h"

namespace {

class PlayerEditorTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    players = {MakePlayer("`4Bob`2by", "Robert Smith", 1), MakePlayer("Alice", "Alice Jones", 2),
               MakePlayer("Zed", "Bob Marley", 3)};
    WriteTrader(Path("TRADER.DAT"), players);
  }
  void Edit(const std::string& keys) { Run(keys, [this] { EditPlayers(table); }); }
  std::vector<PlayerRecord> players;
};

TEST_F(PlayerEditorTest, ScreenShowsTheFieldsAndTheMarksOfAPlayerOnNow) {
  PlayerRecord& p = players[1];
  p.busy.set(1);
  p.battling = 1;
  p.onNow = 1;
  p.gold.set(1234567);
  p.longVars[0].set(-5000);
  p.x.set(40);
  p.y.set(12);
  p.mapNumber.set(1601);
  p.deleted.set(2);
  p.longVars[9].set(345);
  p.dead.set(1);
  p.sex.set(2);
  p.bank.set(1000);
  WriteTrader(Path("TRADER.DAT"), players);
  Edit("]Q");
  const std::vector<std::string> expected = {
      "  VALE II PLAYER EDITOR  Editing player (2 of 3)",
      "  (A) Game Name         : Alice  (busy)  (battling/giving item)  (on now)",
      "  (B) BBS Name          : Alice Jones",
      "  (C) Gold (in hand)    : 1,234,567",
      "  (D) Experience        : -5,000",
      "  (E) Items",
      "  (F) Byte Variables",
      "  (G) Longint Variables",
      "  (H) Players X         : 40",
      "  (I) Players Y         : 12",
      "  (J) Players Map #     : 1,601",
      "  (K) Account Status    : Active",
      "  (L) Last played on day: 345",
      "  (M) Health Status     : Rat Food",
      "  (N) Sex is            : Female",
      "  (O) Bank account      : 1,000",
      "  (S) Search by name",
      "  ([) Go back an account",
      "  (]) Go forward an account",
      "  (Q) Quit",
  };
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(RowText(int(3 + i)), expected[i]) << "row " << 3 + i;
  EXPECT_EQ(AttrAt(35, 4), 0x04);  // "busy" red
  EXPECT_EQ(AttrAt(27, 16), 0x84);  // "Rat Food" blinking red
  EXPECT_EQ(AttrAt(27, 17), 0x0D);  // "Female" in its own colour
  // Nothing was changed: the file is as it was.
  EXPECT_EQ(ReadBytes(Path("TRADER.DAT")), BytesOf(players.data(), 3 * sizeof(PlayerRecord)));
}

// A handle of the full 25 characters leaves no room for every mark: the
// handle shown is shortened, every mark stays on the line, and the stored
// handle is whole.
TEST_F(PlayerEditorTest, LongHandleIsShortenedSoThatEveryMarkStays) {
  struct Case { bool busy, battling, onNow; const char* line; };
  const Case cases[] = {
      {true, true, true, "  (A) Game Name         : Abcdefghijk  (busy)  (battling/giving item)  (on now)"},
      {false, true, true, "  (A) Game Name         : Abcdefghijklmnopqrs  (battling/giving item)  (on now)"},
      {false, false, true, "  (A) Game Name         : Abcdefghijklmnopqrstuvwxy  (on now)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    PlayerRecord& p = players[0];
    p.handle.set("Abcdefghijklmnopqrstuvwxy");
    p.busy.set(c.busy);
    p.battling = c.battling;
    p.onNow = c.onNow;
    WriteTrader(Path("TRADER.DAT"), players);
    Edit("Q");
    EXPECT_EQ(RowText(4), c.line);
    EXPECT_EQ(ReadBytes(Path("TRADER.DAT")), BytesOf(players.data(), 3 * sizeof(PlayerRecord)));
  }
}

// Each script edits account 1 and leaves with Q; the file then holds the
// three records with exactly that change.
TEST_F(PlayerEditorTest, EditsReachTheFileWhenTheAccountIsLeft) {
  struct Case {
    const char* name;
    std::string keys;
    void (*change)(PlayerRecord&);
  } cases[] = {
      {"30 characters into Game Name keep 25", "A" + std::string(30, 'g') + "\rQ",
       [](PlayerRecord& p) { p.handle.set(std::string(25, 'g')); }},
      {"BBS name", "BNew Name\rQ", [](PlayerRecord& p) { p.bbsName.set("New Name"); }},
      {"gold typed with commas", "C1,234,567\rQ", [](PlayerRecord& p) { p.gold.set(1234567); }},
      {"experience, bank and day", "D-77\rO2000000000\rL99999\rQ",
       [](PlayerRecord& p) { p.longVars[0].set(-77); p.bank.set(2000000000); p.longVars[9].set(99999); }},
      {"position", "H79\rI20\rJ32767\rQ",
       [](PlayerRecord& p) { p.x.set(79); p.y.set(20); p.mapNumber.set(32767); }},
      {"map number above 16 bits is refused", "J40000\r Q", [](PlayerRecord&) {}},
      {"text that is no number stores 0", "Cabc\rQ", [](PlayerRecord& p) { p.gold.set(0); }},
      {"deleted 2 and sex 2 toggle to 0 and 1", "KNQ",
       [](PlayerRecord& p) { p.deleted.set(0); p.sex.set(1); }},
      {"status toggles", "KMNQ", [](PlayerRecord& p) { p.deleted.set(1); p.dead.set(1); p.sex.set(0); }},
      {"paging away writes the change", "C5\r]Q", [](PlayerRecord& p) { p.gold.set(5); }},
  };
  for (const Case& c : cases) {
    std::vector<PlayerRecord> start = players;
    if (std::string(c.name).rfind("deleted 2", 0) == 0) {
      start[0].deleted.set(2);
      start[0].sex.set(2);
    }
    WriteTrader(Path("TRADER.DAT"), start);
    std::vector<PlayerRecord> want = start;
    c.change(want[0]);
    Edit(c.keys);
    EXPECT_EQ(ReadBytes(Path("TRADER.DAT")), BytesOf(want.data(), want.size() * sizeof(PlayerRecord))) << c.name;
  }
}

// A player in the game with a long handle and every mark: line A stops
// short of the last column instead of running onto row 5, so every line
// below keeps the row of its bar and of its field; the handle gives way to
// the marks.
TEST_F(PlayerEditorTest, LineAOfAPlayerInTheGameStaysOnItsRow) {
  PlayerRecord& p = players[1];
  p.handle.set("Bartholomew the Wanderer!");
  p.busy.set(1);
  p.battling = 1;
  p.onNow = 1;
  WriteTrader(Path("TRADER.DAT"), players);
  const EditorRun run = RunEditorOnKeys([this] { EditPlayers(table); }, "]B\rQ");
  ASSERT_TRUE(run.returned);
  // Wait 2 is in B's field: B's line, and the bar is off the screen.
  EXPECT_EQ(run.waits[2].RowText(4),
            "  (A) Game Name         : Bartholomew  (busy)  (battling/giving item)  (on now)");
  EXPECT_EQ(run.waits[2].RowText(5), "  (B) BBS Name          : Alice Jones");
  EXPECT_EQ(run.waits[2].AttrAt(27, 5), 0x1F);
  EXPECT_EQ(run.waits[2].RowText(22), "  (Q) Quit");
}

// Values the game stored wider than their fields are offered whole, so a
// key and Enter alone keep them (a cut field stored map 12,345 as 1,234);
// a number beyond 32 bits, such as gold of -2,147,483,648 read back, is
// refused like any value that does not fit, instead of becoming 0.
TEST_F(PlayerEditorTest, WideValuesStayOnEnterAndNumbersBeyond32BitsAreRefused) {
  PlayerRecord& p = players[0];
  p.mapNumber.set(12345);
  p.x.set(100);
  p.longVars[9].set(123456);
  p.gold.set(INT32_MIN);
  p.itemsHeld[0].set(-32768);
  p.longVars[1].set(INT32_MIN);
  WriteTrader(Path("TRADER.DAT"), players);
  Edit("J\rH\rL\rC\r" "E1\r\r\r" "G2\r\r\r" "Q");
  EXPECT_EQ(ReadBytes(Path("TRADER.DAT")), BytesOf(players.data(), 3 * sizeof(PlayerRecord)));
  Edit("O99,999,999,999\r D3000000000\r Q");
  EXPECT_EQ(ReadBytes(Path("TRADER.DAT")), BytesOf(players.data(), 3 * sizeof(PlayerRecord)));
}

TEST_F(PlayerEditorTest, GoldIsOfferedAndShownWithItsCommas) {
  players[0].gold.set(1520);
  WriteTrader(Path("TRADER.DAT"), players);
  const EditorRun run = RunEditorOnKeys([this] { EditPlayers(table); }, "C\r" "C1,234,567\rQ");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(run.waits[1].RowText(6), "  (C) Gold (in hand)    : 1,520");  // the field, offered with commas
  EXPECT_EQ(run.waits[1].AttrAt(27, 6), 0x1F);
  EXPECT_EQ(run.end.RowText(6), "  (C) Gold (in hand)    : 1,234,567");
}

TEST_F(PlayerEditorTest, PagingWrapsAtBothEnds) {
  Edit("[Q");
  EXPECT_EQ(RowText(3), "  VALE II PLAYER EDITOR  Editing player (3 of 3)");
  EXPECT_EQ(RowText(4), "  (A) Game Name         : Zed");
  Edit("[]]Q");
  EXPECT_EQ(RowText(3), "  VALE II PLAYER EDITOR  Editing player (2 of 3)");
  // One account: both keys show it again.
  WriteTrader(Path("TRADER.DAT"), {players[1]});
  Edit("]A1\r[Q");
  EXPECT_EQ(RowText(3), "  VALE II PLAYER EDITOR  Editing player (1 of 1)");
  EXPECT_EQ(ReadTrader(Path("TRADER.DAT"))[0].handle.get(), "1");
}

// A record is written back only when the sysop changed it, so what a node
// stored meanwhile for a player who is on now survives a sysop paging past.
TEST_F(PlayerEditorTest, AnUnchangedRecordIsNeverWritten) {
  PlayerEdit edit;
  ReadPlayerForEdit(2, edit);
  PlayerRecord node = players[1];
  node.gold.set(999);  // the player's node stores the gold just won
  std::vector<PlayerRecord> onDisk = players;
  onDisk[1] = node;
  WriteTrader(Path("TRADER.DAT"), onDisk);
  EXPECT_FALSE(WritePlayerIfChanged(2, edit));
  EXPECT_EQ(ReadTrader(Path("TRADER.DAT"))[1].gold.get(), 999);
  edit.current.x.set(3);
  EXPECT_TRUE(WritePlayerIfChanged(2, edit));
  onDisk[1] = edit.current;
  EXPECT_EQ(ReadTrader(Path("TRADER.DAT"))[1].x.get(), 3);
  EXPECT_FALSE(WritePlayerIfChanged(2, edit));  // written once, nothing more to write

  // The whole editor: paging past every account and leaving writes nothing,
  // which a node that lets others read but denies writing shows (a write
  // would end the program after the access retry).
  Holder holder(Path("TRADER.DAT"), DosReadDenyWrite);
  ASSERT_TRUE(holder.Held());
  Edit("]]][[Q");
  EXPECT_EQ(ReadBytes(Path("TRADER.DAT")), BytesOf(onDisk.data(), 3 * sizeof(PlayerRecord)));
}

// The same while the editor runs: at the wait on account 2, its node
// stores new gold; the sysop pages on and leaves, and the gold stays.
TEST_F(PlayerEditorTest, ANodeWriteSurvivesTheSysopPagingPast) {
  struct Node {
    std::string path;
    int waits = 0;
  } node{Path("TRADER.DAT")};
  SetKeyWaitHook(
      [](void* context) {
        auto* n = static_cast<Node*>(context);
        if (++n->waits != 2) return;  // the first wait is on account 1
        std::vector<PlayerRecord> file = ReadTrader(n->path);
        file[1].gold.set(4242);
        WriteTrader(n->path, file);
      },
      &node);
  Edit("]][[Q");
  SetKeyWaitHook(nullptr, nullptr);
  std::vector<PlayerRecord> want = players;
  want[1].gold.set(4242);
  EXPECT_EQ(ReadBytes(Path("TRADER.DAT")), BytesOf(want.data(), 3 * sizeof(PlayerRecord)));
}

TEST_F(PlayerEditorTest, NoPlayersFileOrNoRecordsSendsTheSysopBack) {
  for (const char* what : {"missing", "empty", "partial"}) {
    std::filesystem::remove(Path("TRADER.DAT"));
    if (std::string(what) == "empty") WriteBytes(Path("TRADER.DAT"), {});
    if (std::string(what) == "partial") WriteBytes(Path("TRADER.DAT"), Bytes(1192, 0xFF));
    ConsoleClearScreen();
    Edit("x");
    EXPECT_EQ(RowText(3), "  Damn it!  Come back when people are playing.") << what;
    EXPECT_EQ(std::filesystem::exists(Path("TRADER.DAT")), std::string(what) != "missing") << what;
  }
}

TEST_F(PlayerEditorTest, SearchFindsAHandleWithoutItsColourCodesInAnyCase) {
  // Bob matches "`4Bob`2by" (account 1) only: N goes on to no further
  // match; the account shown before stays, as stored in the file.
  Edit("]" "SHbob\rN" "x" "Q");
  EXPECT_EQ(RowText(3), "  VALE II PLAYER EDITOR  Editing player (2 of 3)");
  // Y, or Enter, makes the match the current account.
  Edit("]" "SHBOB\rY" "Q");
  EXPECT_EQ(RowText(3), "  VALE II PLAYER EDITOR  Editing player (1 of 3)");
  // B searches the BBS names: "bob" is also in "Bob Marley" of account 3.
  Edit("SBbob\r\r" "Q");
  EXPECT_EQ(RowText(3), "  VALE II PLAYER EDITOR  Editing player (3 of 3)");
  // An empty search text matches nothing.
  Edit("SH\rx" "Q");
  EXPECT_EQ(RowText(3), "  VALE II PLAYER EDITOR  Editing player (1 of 3)");
}

TEST_F(PlayerEditorTest, SearchScreenAsksForEachMatchAndEndsWithNotFound) {
  const EditorRun run = RunEditorOnKeys([this] { EditPlayers(table); }, "SBb\rN\r");
  const ScreenShot& asked = run.WaitShowing("Zed? (Real name Bob Marley)");
  const std::vector<std::string> expected = {
      "    SEARCHING FOR A PLAYER",
      "",
      "  Search by (B)BS name or VALE II (H)andle? : B",
      "",
      "  Enter BBS Name : b",
      "",
      "  Bobby? (Real name Robert Smith) [Y] : N",
      "  Zed? (Real name Bob Marley) [Y] :",  // Enter: Y, not echoed
  };
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(asked.RowText(int(3 + i)), expected[i]);
  EXPECT_EQ(asked.AttrAt(3, 9), 0x04);  // the handle with its own colour codes
  // Enter took Zed: the editor shows account 3, as stored.
  EXPECT_EQ(run.end.RowText(3), "  VALE II PLAYER EDITOR  Editing player (3 of 3)");

  const EditorRun none = RunEditorOnKeys([this] { EditPlayers(table); }, "SBb\rNn");
  EXPECT_EQ(none.end.RowText(10), "  Zed? (Real name Bob Marley) [Y] : N");
  EXPECT_EQ(none.end.RowText(11), "  PLAYER NOT FOUND!");
  EXPECT_EQ(none.end.RowText(13), "  [MORE]");
}

// The most accounts the 16-bit count holds: the search goes through all of
// them and ends, where a 16-bit counter would wrap past the last one.
TEST_F(PlayerEditorTest, SearchEndsAfterTheLastOfTheMostAccounts) {
  std::filesystem::resize_file(Path("TRADER.DAT"), uintmax_t(INT16_MAX) * sizeof(PlayerRecord));
  Edit("SHnobody\rx" "Q");
  EXPECT_EQ(RowText(3), "  VALE II PLAYER EDITOR  Editing player (1 of 32,767)");
}

// The search reads other records into the current one; an edit made before
// it is written first instead of being lost.
TEST_F(PlayerEditorTest, SearchKeepsTheEditOfTheCurrentAccount) {
  Edit("C777\r" "SHzzz\rx" "Q");
  EXPECT_EQ(RowText(6), "  (C) Gold (in hand)    : 777");
  std::vector<PlayerRecord> want = players;
  want[0].gold.set(777);
  EXPECT_EQ(ReadBytes(Path("TRADER.DAT")), BytesOf(want.data(), 3 * sizeof(PlayerRecord)));
}

// Length bytes of 255 are read as the field's maximum; a sysop paging
// past such records and searching them writes nothing.
TEST_F(PlayerEditorTest, DamagedRecordsShowClampedAndAreNotWritten) {
  PlayerRecord& p = players[0];
  std::memset(p.handle.chars, 'h', sizeof p.handle.chars);
  std::memset(p.bbsName.chars, 'b', sizeof p.bbsName.chars);
  p.handle.length = 255;
  p.bbsName.length = 255;
  p.gold.set(INT32_MIN);
  p.sex.set(-1);
  Bytes file = BytesOf(players.data(), 3 * sizeof(PlayerRecord));
  file.resize(file.size() + 600, 0xFF);  // a trailing partial record is no account
  WriteBytes(Path("TRADER.DAT"), file);
  Edit("]][" "SBbbb\rN" "x" "[][Q");
  EXPECT_EQ(RowText(3), "  VALE II PLAYER EDITOR  Editing player (1 of 3)");
  EXPECT_EQ(RowText(4), "  (A) Game Name         : " + std::string(25, 'h'));
  EXPECT_EQ(RowText(5), "  (B) BBS Name          : " + std::string(40, 'b'));
  EXPECT_EQ(RowText(6), "  (C) Gold (in hand)    : -2,147,483,648");
  EXPECT_EQ(RowText(17), "  (N) Sex is            : Female");
  EXPECT_EQ(ReadBytes(Path("TRADER.DAT")), file);
}

// A dropped connection leaves the editor as Q does, writing the account
// when it was changed, also from inside the search and the list screens.
TEST_F(PlayerEditorTest, HangUpWritesTheChangedAccountAndLeaves) {
  struct Case {
    const char* name;
    std::string keys;
    int account;
    void (*change)(PlayerRecord&);
  } cases[] = {
      {"in the menu", "]C5\r" + key::HangUp, 2, [](PlayerRecord& p) { p.gold.set(5); }},
      {"in a field: it keeps its old value", "]C66" + key::HangUp, 2, [](PlayerRecord&) {}},
      {"in the search's question", "C7\rSH" + key::HangUp, 1, [](PlayerRecord& p) { p.gold.set(7); }},
      {"at a match", "C8\rSHbob\r" + key::HangUp, 1, [](PlayerRecord& p) { p.gold.set(8); }},
      {"in the items held", "E10\r3\r" + key::HangUp, 1, [](PlayerRecord& p) { p.itemsHeld[9].set(3); }},
      {"typing an item's count", "E10\r3" + key::HangUp, 1, [](PlayerRecord&) {}},
      {"nothing changed", "]]" + key::HangUp, 3, [](PlayerRecord&) {}},
  };
  for (const Case& c : cases) {
    WriteTrader(Path("TRADER.DAT"), players);
    const EditorRun run = RunEditorOnKeys([this] { EditPlayers(table); }, c.keys);
    EXPECT_TRUE(run.returned) << c.name;
    std::vector<PlayerRecord> want = players;
    c.change(want[size_t(c.account - 1)]);
    EXPECT_EQ(ReadBytes(Path("TRADER.DAT")), BytesOf(want.data(), 3 * sizeof(PlayerRecord))) << c.name;
  }
}

// While the editor waits after the sysop's edit of account 1 (gold), another
// writer changes the record on disk: the player's node (bank, position, a
// byte variable, and the gold too) or CLEARON (the on-now, battling and busy
// marks). Whichever way the editor then writes the account, every field ends
// as its last writer left it: the gold as the sysop typed it, the rest as
// the other writer stored it.
TEST_F(PlayerEditorTest, AnEditWrittenBackKeepsWhatOthersWroteMeanwhile) {
  struct Writer {
    const char* name;
    void (*write)(const std::string& dir);
  } writers[] = {
      {"a node", [](const std::string& dir) {
         std::vector<PlayerRecord> file = ReadTrader(dir + "TRADER.DAT");
         file[0].bank.set(777);
         file[0].gold.set(5);
         file[0].x.set(9);
         file[0].byteVars[4] = 0x55;
         file[0].reserved829[0] ^= 0xFF;
         WriteTrader(dir + "TRADER.DAT", file);
       }},
      {"CLEARON", [](const std::string& dir) {
         const std::string cmd = "cd '" + dir + "' && '" VALE_BIN_DIR "/CLEARON' >/dev/null 2>&1";
         ASSERT_EQ(std::system(cmd.c_str()), 0);
       }},
  };
  struct Leave {
    const char* name;
    std::string keys;
  } leaves[] = {
      {"Q", "Q"}, {"]", "]Q"}, {"[", "[Q"}, {"search", "SH\r Q"}, {"hang-up", key::HangUp},
  };
  players[0].onNow = 1;
  players[0].battling = 1;
  players[0].busy.set(1);
  for (const Writer& w : writers) {
    for (const Leave& l : leaves) {
      SCOPED_TRACE(std::string(w.name) + ", left by " + l.name);
      WriteTrader(Path("TRADER.DAT"), players);
      struct Other {
        const Writer* writer;
        std::string dir;
        Bytes after;  // the file as the other writer left it
        int keysRead = 0;
      } other{&w, dir, {}};
      // The other writer runs at the wait after the five keys of the edit
      // ("C500" and Enter), when the sysop's gold is in the editor's record.
      SetKeyWaitHook(
          [](void* context) {
            auto* o = static_cast<Other*>(context);
            if (!o->after.empty() || o->keysRead++ < 5) return;
            o->writer->write(o->dir);
            o->after = ReadBytes(o->dir + "TRADER.DAT");
          },
          &other);
      Edit("C500\r" + l.keys);
      SetKeyWaitHook(nullptr, nullptr);
      ASSERT_EQ(other.after.size(), 3 * sizeof(PlayerRecord));
      std::vector<PlayerRecord> want(3);
      std::memcpy(want.data(), other.after.data(), other.after.size());
      want[0].gold.set(500);
      EXPECT_EQ(ReadBytes(Path("TRADER.DAT")), BytesOf(want.data(), 3 * sizeof(PlayerRecord)));
    }
  }
}

}  // namespace
