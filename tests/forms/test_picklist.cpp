#include "forms/picklist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/chooser.h"
#include "display/keycodes.h"
#include "tests/support/editor_run.h"
#include "tests/support/key_script.h"
#include "tests/support/screen_text.h"

namespace {

const char* const Heading[] = {"`c  `r1`%  PICK A COLOUR  ", "`r0", "  `2Some text above the list.", ""};
const PickLine Colours[] = {{'1', "Red"}, {'2', "Green `2(`0light`2)"}, {'A', "Blue"}};

struct PickRun {
  int picked = -2;
  int16_t bar = 7;  // the caller's bar, somewhere else before the list
  EditorRun run;
};

PickRun Pick(const PickList& list, const std::string& keys) {
  PickRun p;
  p.run = RunEditorOnKeys([&] { p.picked = RunPickList(list, Colours, p.bar); }, keys);
  EXPECT_TRUE(p.run.returned);
  return p;
}

class PickListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshHeadlessConsole();
  }
};

// The heading, then line i on the row after it as open + key + close +
// text, the bar on the list's rows.
TEST_F(PickListTest, DrawsTheHeadingAndTheNumberedLines) {
  const PickList list{Heading, "  `2(`0", "`2) `0", 2, 0};
  const PickRun p = Pick(list, "\r");
  const ScreenShot& s = p.run.waits[0];
  EXPECT_EQ(s.RowText(3), "    PICK A COLOUR");
  EXPECT_EQ(s.RowText(5), "  Some text above the list.");
  EXPECT_EQ(s.RowText(6), "");
  EXPECT_EQ(s.RowText(7), "  (1) Red");
  EXPECT_EQ(s.RowText(8), "\u221a (2) Green (light)");
  EXPECT_EQ(s.RowText(9), "  (A) Blue");
  EXPECT_EQ(s.AttrAt(3, 7), 0x02);  // "(" green
  EXPECT_EQ(s.AttrAt(4, 7), 0x0A);  // the key light green
  EXPECT_EQ(s.AttrAt(14, 8), 0x0A); // "light"
  EXPECT_EQ(p.picked, 1);           // Enter on the bar's line
}

// The choice is the index of the line picked; Escape and a hang-up pick
// nothing. The bar is put back to barAfter, or left where the choice left
// it (a key moves no bar; the arrows do).
TEST_F(PickListTest, TheChoiceAndTheBarAfterIt) {
  struct Case {
    const char* what;
    std::string keys;
    int8_t barAfter;
    int picked;
    int bar;
  };
  const Case cases[] = {
      {"a key", "2", 0, 1, 1},
      {"a letter in lower case", "a", 0, 2, 1},
      {"Down and Enter", key::Down + key::Down + key::Enter, 0, 2, 3},
      {"Escape", key::Escape, 0, -1, 1},
      {"a hang-up", key::HangUp, 0, -1, 1},
      {"a key, the bar put back", "2", 5, 1, 5},
      {"Escape, the bar put back", key::Escape, 5, -1, 5},
      {"a key of no line is ignored", "x3B1", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreshHeadlessConsole();
    const PickRun p = Pick(PickList{Heading, "  (", ") ", 1, c.barAfter}, c.keys);
    EXPECT_EQ(p.picked, c.picked);
    EXPECT_EQ(p.bar, c.bar);
  }
}

}  // namespace
