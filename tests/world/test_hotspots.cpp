#include "tests/world/editor_fixture.h"
#include "world/hotspots.h"

using namespace worldtest;

namespace {

class HotSpotTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    FillBlankScreen(screen, 1);
  }
  HotSpot& Slot(int i) { return screen.hotSpots[i - 1]; }
  void Place(int i, int x, int y) {
    Slot(i).x = Int8(x);
    Slot(i).y = Int8(y);
  }
};

// Seven Enters keep every field of the form as it was.
const std::string KeepAll = "\r\r\r\r\r\r\r";

// (The form's lines and fields on the screen: test_editorwaits.cpp.)
TEST_F(HotSpotTest, EnterInEveryFieldKeepsTheSpotAndTheScreenUnderTheBox) {
  Place(1, 12, 7);
  Slot(1).warpMap.set(1234);
  Slot(1).warpX = 5;
  Slot(1).warpY = -3;
  Slot(1).refFile.set("TOWN.REF");
  Slot(1).refName.set("INN");
  Keys("q");
  EditMapScreen(screen, "");
  const std::string under = ScreenText();
  const MapScreen before = screen;
  Keys(KeepAll);
  EXPECT_TRUE(EditHotSpotAt(screen, 12, 7));
  EXPECT_EQ(ScreenText(), under);  // ClosePopup gave back what was under the box
  EXPECT_EQ(BytesOf(screen), BytesOf(before));
}

TEST_F(HotSpotTest, SlotChoice) {
  struct Case { const char* name; int used[10][2]; int x, y, slot; };
  const Case cases[] = {
      {"existing spot before a free slot", {{0, 0}, {4, 4}}, 4, 4, 2},
      {"first free slot after two in use", {{1, 1}, {2, 2}}, 9, 9, 3},
      {"x 0 with y set is not free", {{0, 5}, {1, 1}}, 9, 9, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(screen.hotSpots, 0, sizeof screen.hotSpots);
    for (int i = 0; i < 10; ++i) Place(i + 1, c.used[i][0], c.used[i][1]);
    Slot(c.slot).warpMap.set(77);  // the other fields of a taken slot stay
    Keys(KeepAll);
    EXPECT_TRUE(EditHotSpotAt(screen, c.x, c.y));
    EXPECT_EQ(Slot(c.slot).x, c.x);
    EXPECT_EQ(Slot(c.slot).y, c.y);
    EXPECT_EQ(Slot(c.slot).warpMap.get(), 77);
    EXPECT_FALSE(KeyPressed());
  }
}

TEST_F(HotSpotTest, AHangUpAddsNoNewSpotAndKeepsWhatAnOldOneConfirmed) {
  // A new spot: an X typed into its first field, or its fields confirmed
  // up to the map, then the connection drops. The slot stays free.
  for (const std::string& keys : {"X" + HangUp, "30\r19\r5" + HangUp}) {
    SCOPED_TRACE(keys);
    std::memset(screen.hotSpots, 0, sizeof screen.hotSpots);
    Place(1, 3, 4);
    std::memset(Slot(2).reserved, 0x33, sizeof Slot(2).reserved);
    const MapScreen before = screen;
    ClearHeadlessKeys();
    Keys(keys);
    EXPECT_TRUE(EditHotSpotAt(screen, 12, 7));
    EXPECT_EQ(BytesOf(screen), BytesOf(before));
  }
  // An existing spot keeps the fields confirmed before the drop.
  ClearHeadlessKeys();
  Keys("30\r19" + HangUp);
  EXPECT_TRUE(EditHotSpotAt(screen, 3, 4));
  EXPECT_EQ(Slot(1).x, 30);
  EXPECT_EQ(Slot(1).y, 4);
}

TEST_F(HotSpotTest, TypedValuesAreStoredInTheirWidths) {
  Place(1, 3, 4);
  std::memset(Slot(1).reserved, 0x33, sizeof Slot(1).reserved);
  // x, y, map #, warp x, warp y, file, name.
  Keys("30\r19\r-123\r7\r8\rLONGFILENAME.REF\rStart\r");
  EditHotSpot(screen, 1);
  EXPECT_EQ(Slot(1).x, 30);
  EXPECT_EQ(Slot(1).y, 19);
  EXPECT_EQ(Slot(1).warpMap.get(), -123);
  EXPECT_EQ(Slot(1).warpX, 7);
  EXPECT_EQ(Slot(1).warpY, 8);
  EXPECT_EQ(Slot(1).refFile.get(), "LONGFILENAMF");  // typing on in a full field replaces its last character
  EXPECT_EQ(Slot(1).refName.get(), "Start");
  EXPECT_EQ(Slot(1).reserved[99], 0x33);

  // The map number takes all four digits of its field; letters are 0.
  Slot(1).warpMap.set(40);
  Keys("\r\r9999\r\r\r\r\r");
  EditHotSpot(screen, 1);
  EXPECT_EQ(Slot(1).warpMap.get(), 9999);
  Keys("\r\r\rxx\r\r\r\r");
  EditHotSpot(screen, 1);
  EXPECT_EQ(Slot(1).warpX, 0);

  // 0 and 0 free the slot; the warp and ref fields stay.
  Keys("0\r0\r" + std::string(5, '\r'));
  EditHotSpot(screen, 1);
  EXPECT_EQ(Slot(1).x, 0);
  EXPECT_EQ(Slot(1).y, 0);
  EXPECT_EQ(Slot(1).warpMap.get(), 9999);
  EXPECT_EQ(Slot(1).refFile.get(), "LONGFILENAMF");
}

// A number with more digits than its field (a map beyond record 9,999, or a
// module's bytes) is offered cut; Enter on it keeps the whole number, a
// typed number replaces it.
TEST_F(HotSpotTest, NumbersLongerThanTheirFieldSurviveEnter) {
  Place(1, 12, 7);
  Slot(1).warpMap.set(12345);
  Slot(1).warpX = 100;
  Slot(1).warpY = -100;
  Keys(KeepAll);
  EditHotSpot(screen, 1);
  EXPECT_EQ(Slot(1).warpMap.get(), 12345);
  EXPECT_EQ(Slot(1).warpX, 100);
  EXPECT_EQ(Slot(1).warpY, -100);
  Keys("\r\r4321\r\r\r\r\r");
  EditHotSpot(screen, 1);
  EXPECT_EQ(Slot(1).warpMap.get(), 4321);

  screen.refChance.set(-2000000000);
  Keys("\r\r\r\r\r");
  EditScreenInfo(screen);
  EXPECT_EQ(screen.refChance.get(), -2000000000);
}

TEST_F(HotSpotTest, EleventhHotSpotIsRefused) {
  for (int i = 1; i <= 10; ++i) Place(i, i, 1);
  const MapScreen before = screen;
  Keys("q");
  EditMapScreen(screen, "");
  const std::string under = ScreenText();
  // m on (1, 2): the box, a key, nothing changed; the editor goes straight
  // on to its next pass.
  Keys(Down + "m" + "x" + "q");
  EditMapScreen(screen, "");
  EXPECT_EQ(BytesOf(screen), BytesOf(before));
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(ScreenText().substr(0, 200), under.substr(0, 200));
}

TEST_F(HotSpotTest, GeneralInfo) {
  screen.refChance.set(5);
  struct Case { std::string keys; const char* name; int32_t chance; uint8_t noFighting; };
  const Case cases[] = {
      {"Town square\rFIGHT.REF\rRANDOM\r1,000\ry\r", "Town square", 1000, 0},
      {"\r\r\r\rN\r", "Town square", 1000, 1},
      {"\r\r\r\r\x08\r", "Town square", 1000, 1},  // an emptied answer is no
      {"\r\r\r\rY\r", "Town square", 1000, 0},
      {"\r\r\r-7\r\r", "Town square", -7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Keys(c.keys);
    EditScreenInfo(screen);
    EXPECT_EQ(screen.name.get(), c.name);
    EXPECT_EQ(screen.refFile.get(), "FIGHT.REF");
    EXPECT_EQ(screen.refName.get(), "RANDOM");
    EXPECT_EQ(screen.refChance.get(), c.chance);
    EXPECT_EQ(screen.noFighting, c.noFighting);
  }
}

}  // namespace
