/*
 * Runs pop-up forms from scripted keys over a patterned screen and checks the record, the box as
 * drawn and the screen after it closes. SpotForm has fields, which are edited one after another in
 * array order; HelpForm has none and waits for a key instead. RunEditorOnKeys keeps a screen for
 * each wait, so waits[n] shows the state after n keys. The fixture lays down the pattern that must
 * come back unharmed.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/text.h"
#include "display/popup.h"
#include "display/writer.h"
#include "forms/popupform.h"
#include "tests/support/editor_run.h"
#include "tests/support/screen_text.h"

using namespace std::string_literals;

namespace {

#pragma pack(push, 1)
struct Spot {
  Int8 x, y;
  Int16 warpMap;
  PString<12> refFile;
  Byte noFighting;
};
#pragma pack(pop)

// A pop-up form runs on its own record type only; a box without fields on
// no record.
template <typename Form, typename Record>
concept RunsOn = requires(const Form& form, Record& record) { RunPopupForm(form, record); };
// Checked at compile time, so a form paired with the wrong record fails the build.
static_assert(RunsOn<PopupForm<Spot>, Spot>);
static_assert(!RunsOn<PopupForm<Spot>, NoRecord>);
static_assert(!RunsOn<PopupForm<>, Spot>);

// Column and row are screen positions, not offsets in the box. A field begins where its caption
// ends: "  X: " takes 5 columns from column 6, so the field for x is at column 11.
const PopupLine<Spot> SpotLines[] = {
    {6, 5, "  `%X: ", [](const Spot& s) { return FormatCommas(s.x); }},
    {6, 7, "  `%Map #: ", [](const Spot& s) { return FormatCommas(s.warpMap.get()); }},
    {6, 9, "  `%File: ", [](const Spot& s) { return s.refFile.get(); }},
};
// The last field turns the flag round: the user sees "Y" when noFighting is 0, and typing "y"
// stores 0. Anything other than Y stores 1.
const PopupField<Spot> SpotFields[] = {
    {.column = 11, .row = 5, .width = 3, .edit = PopupEdit::NumberText, .field = VALE_FIELD(Spot, x)},
    {.column = 15, .row = 7, .width = 6, .edit = PopupEdit::NumberText,
     .field = VALE_FIELD(Spot, warpMap)},
    {.column = 14, .row = 9, .width = 12, .edit = PopupEdit::Text, .field = VALE_FIELD(Spot, refFile)},
    {.column = 14, .row = 10, .width = 1, .edit = PopupEdit::Custom,
     .initial = [](const Spot& s) { return std::string(s.noFighting ? "N" : "Y"); },
     .store = [](Spot& s, const std::string& typed) { s.noFighting = UpperText(typed) == "Y" ? 0 : 1; }},
};
// The frame lies outside left and top: its corner is at column 5, row 3, for left 7 and top 4.
// fieldBackground 5 gives the fields attribute 0x5F.
const PopupForm<Spot> SpotForm{.left = 7, .top = 4, .height = 10, .width = 71, .title = "Hot Spot editing",
                         .lines = SpotLines, .fields = SpotFields, .fieldBackground = 5};

const PopupLine<NoRecord> HelpLines[] = {{3, 5, "  `%g = Grass"}, {3, 17, "  `%Commands ARE case sensitive."}};
// The bottom edge is on row top + height, 3 + 14 = 17, the same row as the last help line and the
// waiting cursor.
const PopupForm<> HelpForm{.left = 3, .top = 3, .height = 14, .width = 68, .title = "HELP SCREEN",
                         .lines = HelpLines, .waitColumn = 4, .waitRow = 17};

class PopupFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshHeadlessConsole();
    WriteCodes("`r4`%");
    // Every row gets its own letter, a to x, so a row put back wrongly or in the wrong place shows
    // up in the comparison.
    for (int i = 0; i < 24; ++i) WriteLineCodes(std::string(80, char('a' + i)));
  }
};

TEST_F(PopupFormTest, FieldsAreEditedInOrderAndTheBoxGoesAway) {
  std::string under = ScreenText();
  Spot s{};
  s.x = 5;
  s.noFighting = 1;
  s.refFile.set("old.ref");
  // The space answers the notice about 40000, the lone Enter keeps the file name as offered, and
  // "y" is stored through the custom field. That makes 3 + 6 + 1 + 1 + 2 = 13 keys.
  EditorRun run = RunEditorOnKeys([&] { RunPopupForm(SpotForm, s); },
                                  "12\r"s + "40000\r" + " " + "\r" + "y\r");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(s.x, 12);
  EXPECT_EQ(s.warpMap.get(), 0);  // 40000 does not fit 16 bits: refused, with a notice
  const ScreenShot& notice = run.WaitShowing("40000 does not fit");
  EXPECT_NE(notice.RowText(12).find("40000 does not fit: -32768 to 32767."), std::string::npos) << notice.RowText(12);
  EXPECT_EQ(s.refFile.get(), "old.ref");
  EXPECT_EQ(s.noFighting, 0);
  // At the first wait: the box, its lines, the first field in its colours.
  const ScreenShot& first = run.waits[0];
  // 218 is the upper left frame corner in code page 437.
  EXPECT_EQ(first.CharAt(5, 3), 218);
  EXPECT_NE(first.RowText(3).find(" Hot Spot editing "), std::string::npos);
  EXPECT_EQ(first.Text(6, 5, 11), "  X: 5     ");
  EXPECT_EQ(first.AttrAt(11, 5), 0x5F);
  EXPECT_EQ(first.cursorX, 11);
  ASSERT_EQ(run.waits.size(), 13u);  // one wait per key
  EXPECT_EQ(run.waits[11].cursorY, 10);  // the custom field last, from "N"
  EXPECT_EQ(run.waits[11].CharAt(14, 10), 'N');
  EXPECT_EQ(ScreenText(), under);
  EXPECT_EQ(PopupDepth(), 0);
}

TEST_F(PopupFormTest, WithoutFieldsItWaitsForOneWholeKey) {
  std::string under = ScreenText();
  EditorRun run = RunEditorOnKeys([&] { RunPopupForm(HelpForm); }, key::Up);
  ASSERT_TRUE(run.returned);
  // An arrow is two bytes, zero and a scan code, yet it must count as one key and one wait.
  ASSERT_EQ(run.waits.size(), 1u);
  // Row 17 is the frame's bottom edge, which the last line overwrites.
  EXPECT_EQ(run.waits[0].Text(1, 17, 34), "\u2514\u2500  Commands ARE case sensitive.\u2500\u2500");
  EXPECT_EQ(run.waits[0].cursorX, 4);
  EXPECT_EQ(run.waits[0].cursorY, 17);
  EXPECT_FALSE(KeyPressed());  // the scan code of the arrow went with it
  EXPECT_EQ(ScreenText(), under);
}

// A field is stored when Enter confirms it, so the 7 stays in x while the unfinished 9 is dropped
// and the file name is not touched.
TEST_F(PopupFormTest, HangUpEndsTheFieldAsEscapeAndLeavesTheLaterOnes) {
  Spot s{};
  s.refFile.set("keep.ref");
  PopupExit exit = PopupExit::Done;
  // x confirmed as 7, the map still being typed.
  EditorRun run =
      RunEditorOnKeys([&] { exit = RunPopupForm(SpotForm, s); }, "7\r9"s + key::HangUp);
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(exit, PopupExit::HungUp);
  EXPECT_EQ(s.x, 7);
  EXPECT_EQ(s.warpMap.get(), 0);
  EXPECT_EQ(s.refFile.get(), "keep.ref");
  EXPECT_EQ(s.noFighting, 0);
  EXPECT_EQ(PopupDepth(), 0);
}

}  // namespace
