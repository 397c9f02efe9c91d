/*
 * Checks the single-key prompt and the number prompt, then holds the number prompt, both menu
 * number fields and the pop-up number field to the same rule for values that do not fit. Each edit
 * runs from scripted keys on a headless console, and the result is read back from the record or
 * the screen. The last test calls the edits through one table, so a new kind of number field can
 * be added there as one more row.
 */
#include <gtest/gtest.h>

#include <string>

#include "display/chooser.h"
#include "display/writer.h"
#include "forms/menuform.h"
#include "forms/popupform.h"
#include "forms/prompts.h"
#include "tests/support/editor_run.h"
#include "tests/support/screen_text.h"

using namespace std::string_literals;

namespace {

class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshHeadlessConsole(); }
};

// enterAs is the answer returned for Enter: with 'Y' the result is 'Y', but no letter is echoed
// before the "!". An extended key such as Up comes back as 0, also without a letter.
TEST_F(PromptTest, AskKeyLineEchoesTheKeyUpperCasedAsALine) {
  struct {
    std::string keys;
    uint8_t enterAs;
    uint8_t result;
    const char* echoed;
  } cases[] = {
      {"h", 0, 'H', "  Search? H!"},
      {"7", 0, '7', "  Search? 7!"},
      {"\r", 'Y', 'Y', "  Search? !"},
      {key::Up, 0, 0, "  Search? !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.echoed);
    FreshHeadlessConsole();
    WriteCodes("  Search? ");
    uint8_t got = 0;
    RunEditorOnKeys([&] { got = AskKeyLine("!", c.enterAs); }, c.keys);
    EXPECT_EQ(got, c.result);
    EXPECT_EQ(RowText(1), c.echoed);
    // The prompt ends its line, so the next output starts on row 2.
    EXPECT_EQ(Console.cursorY, 2);
  }
  FreshHeadlessConsole();
  uint8_t got = 0;
  RunEditorOnKeys([&] { got = AskKeyLine("!"); }, key::HangUp);
  EXPECT_EQ(got, KeyHangUp);
  // A hang-up returns its own code and writes nothing, not even the closing text.
  EXPECT_EQ(RowText(1), "");
}

TEST_F(PromptTest, AskNumberIntoRefusesAValueTheFieldCannotHold) {
#pragma pack(push, 1)
  struct Vars {
    Byte byteVar;
    Int16 amount;
  } v{};
#pragma pack(pop)
  // v is shared by the cases, so their order matters: 256 is refused and leaves the 255 of the
  // case before it, and 40000 leaves the -1.
  v.byteVar = 9;
  struct {
    std::string keys;
    Field<Vars> field;
    int64_t expected;
  } cases[] = {
      {"255\r", VALE_FIELD(Vars, byteVar), 255},
      {"256\r", VALE_FIELD(Vars, byteVar), 255},  // the old value stays
      {"-1\r", VALE_FIELD(Vars, amount), -1},
      {"40000\r", VALE_FIELD(Vars, amount), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    MoveCursor(10, 3);
    RunEditorOnKeys([&] { AskNumberInto(v, c.field, 5); }, c.keys);
    EXPECT_EQ(LoadNumber(v, c.field), c.expected);
  }
  // At the cursor, from the current value, white on blue.
  MoveCursor(10, 3);
  // With no keys the run stops at the first wait, which shows the field exactly as offered.
  EditorRun run = RunEditorOnKeys([&] { AskNumberInto(v, VALE_FIELD(Vars, byteVar), 3); }, "");
  EXPECT_EQ(run.waits[0].Text(10, 3, 4), "255 ");
  EXPECT_EQ(run.waits[0].AttrAt(10, 3), 0x1F);
}

// The four fields that offer a number keep it by one rule. An unsigned
// value beyond 31 bits is offered as 2147483647 (the number fields) or as
// digits that read back as no 32-bit number (the number texts): left as
// offered it stays whole, and a number beyond 32 bits is refused, not
// stored as 0.
TEST_F(PromptTest, ANumberLeftAsOfferedKeepsItsValueInEveryField) {
#pragma pack(push, 1)
  struct Totals {
    LittleEndian<uint32_t> total;
  } t{};
#pragma pack(pop)
  static const MenuEntry<Totals> Entries[] = {
      {.key = 'A', .label = "A ", .field = VALE_FIELD(Totals, total), .change = MenuChange::NumberField,
       .column = 3, .width = 10},
      {.key = 'B', .label = "B ", .field = VALE_FIELD(Totals, total), .change = MenuChange::NumberText,
       .column = 3, .width = 13},
  };
  // Static, like the entries and the pop-up, because the lambdas in edits become plain function
  // pointers and so cannot capture a local.
  static const MenuForm<Totals> Form{.entries = Entries, .firstRow = 1};
  static const PopupField<Totals> Fields[] = {
      {.column = 10, .row = 5, .width = 10, .edit = PopupEdit::NumberText, .field = VALE_FIELD(Totals, total)},
  };
  static const PopupForm<Totals> Popup{.left = 7, .top = 4, .height = 4, .width = 40, .fields = Fields};
  const struct {
    const char* name;
    void (*edit)(Totals& totals);
  } edits[] = {
      {"prompt", [](Totals& r) { AskNumberInto(r, VALE_FIELD(Totals, total), 10); }},
      {"menu number field",
       [](Totals& r) {
         // A run built by hand lets ApplyMenuEntry edit one entry by its index, without the form's
         // own key loop.
         MenuRun<Totals> run{Form, &r};
         ApplyMenuEntry(run, 0);
       }},
      {"menu number text",
       [](Totals& r) {
         MenuRun<Totals> run{Form, &r};
         ApplyMenuEntry(run, 1);
       }},
      {"pop-up number text", [](Totals& r) { RunPopupForm(Popup, r); }},
  };
  // 3000000000 is above the signed limit of 2147483647 but fits the unsigned field, whose limit is
  // 4294967295. 9999999999 is above both.
  struct {
    std::string keys;
    int64_t expected;
  } cases[] = {
      {"\r", 3000000000},
      {"\x1b", 3000000000},
      {"12\r", 12},
      {"9999999999\r", 3000000000},  // beyond 32 bits: refused
  };
  for (const auto& e : edits) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(e.name) + " " + c.keys);
      FreshHeadlessConsole();
      // Set again before each edit, since the "12" case changes it.
      t.total.set(3000000000u);
      RunEditorOnKeys([&] { e.edit(t); }, c.keys);
      EXPECT_EQ(t.total.get(), uint32_t(c.expected));
    }
  }
}

}  // namespace
