/*
 * Runs menu forms on a headless console from scripted keys and checks the record, the screens
 * captured at the waits for a key, and the counts the hooks leave in the global T. Form() builds
 * the form under test over Account, and Pager() adds the paging, copying records between File and
 * the Buffer being edited. The fixture resets the screen, T and File before each test, but not
 * Buffer, so a test that cares about the loaded record calls PageEnter first. A script that runs
 * out before the form is left ends the run with returned false.
 */
#include <gtest/gtest.h>

#include <string>

#include "display/chooser.h"
#include "display/console.h"
#include "forms/menuform.h"
#include "tests/support/editor_run.h"
#include "tests/support/screen_text.h"

using namespace std::string_literals;

namespace {

#pragma pack(push, 1)
// The name holds 10 characters while entry A offers a field 12 wide, so typing can exceed what the
// record stores: "Jonathan Quill" ends up as "Jonathan Q".
struct Account {
  PString<10> name;
  Int16 level;
  Int32 gold;
  Byte flag;
  Byte sex;
};
#pragma pack(pop)

// A form runs on its own record type only, and its entries take only that
// record's fields.
#pragma pack(push, 1)
struct Item {
  Int16 level;
};
#pragma pack(pop)
// Asks only whether the call would compile, so the negative assertion turns a lost type check into
// a build error instead of a run on the wrong record.
template <typename Form, typename Record>
concept RunsOn = requires(const Form& form, Record& record) { RunMenuForm(form, record); };
static_assert(RunsOn<MenuForm<Account>, Account>);
static_assert(!RunsOn<MenuForm<Account>, Item>);
// The same question for one entry: a field of another record must not convert to the type of the
// .field member.
template <typename Record, typename FieldOf>
concept EntryTakes = requires(Field<FieldOf> field) { MenuEntry<Record>{.field = field}; };
static_assert(EntryTakes<Account, Account>);
static_assert(!EntryTakes<Account, Item>);

// What the hooks saw.
struct Trace {
  // log takes "r" or "w" plus the record number from the pager's hooks, so it shows the order of
  // loads and saves, which the plain counts cannot.
  int draws = 0, actions = 0, reads = 0, saves = 0;
  std::string log;
} T;

const MenuLine<Account> Heading[] = {
    {"`r0`c  `r1`%ACCOUNT EDITOR`r0", [](const Account&) {
       // This runs when the heading is drawn, so draws counts full draws of the form. The empty
       // string adds nothing to the line.
       ++T.draws;
       return std::string();
     }},
    {""},
};

// The order matters: entry i is drawn on row firstRow + i, so with firstRow 5 A is on row 5, C on
// 7, D on 8, F on 10 and Q on 13. The tests below use these rows as plain numbers, so a new entry
// in the middle shifts them.
const MenuEntry<Account> Entries[] = {
    {.key = 'A', .label = "  `2(`%A`2) Name  : `%", .show = MenuShow::Text,
     .field = VALE_FIELD(Account, name), .change = MenuChange::TextField, .column = 15, .width = 12},
    {.key = 'B', .label = "  `2(`%B`2) Level : `%", .show = MenuShow::Int,
     .field = VALE_FIELD(Account, level), .change = MenuChange::NumberField, .column = 15, .width = 6},
    {.key = 'C', .label = "  `2(`%C`2) Gold  : `%", .show = MenuShow::Commas,
     .field = VALE_FIELD(Account, gold), .change = MenuChange::NumberText, .column = 15, .width = 12,
     .editFormat = NumberFormat::Commas},
    {.key = 'D', .label = "  `2(`%D`2) Flag  : `%", .show = MenuShow::YesNo,
     .field = VALE_FIELD(Account, flag), .change = MenuChange::Toggle},
    {.key = 'E', .label = "  `2(`%E`2) Sex   : `%", .show = MenuShow::Custom,
     .field = VALE_FIELD(Account, sex),
     .showValue = [](const Account& a) { return std::string(a.sex == 1 ? "Male" : "Female"); },
     .change = MenuChange::ToggleOne},
    {.key = 'F', .label = "  `2(`%F`2) Count", .change = MenuChange::Action,
     .action = [](MenuRun<Account>&) {
       ++T.actions;
       return MenuFollow::ChooseAgain;
     }},
    {.key = '[', .label = "  `2(`%[`2) Back", .change = MenuChange::PageBack},
    {.key = ']', .label = "  `2(`%]`2) Forward", .change = MenuChange::PageForward},
    {.key = 'Q', .label = "  `2(`%Q`2) Quit", .change = MenuChange::Leave},
};

// Returned by value, so a test can change escape or barOnChosen on its copy without touching the
// next test's form.
MenuForm<Account> Form() {
  return MenuForm<Account>{.heading = Heading, .entries = Entries, .firstRow = 5,
                  .escape = MenuFollow::Leave};
}

// Three accounts "on disk"; the pager reads one into the record the form
// edits and writes it back when it is left.
Account File[4];
Account Buffer;

// With Wrap the pages run from 1 to count, so going back from 1 gives 3. The mask in the hooks
// keeps the index inside File when StopAtZero pages past it: record 4 uses slot 4 & 3 = 0.
RecordPager<Account> Pager(PagerBounds bounds) {
  RecordPager<Account> p;
  p.count = 3;
  p.bounds = bounds;
  // By the time this is called current is already the new page; leave still sees the old one.
  // Going back from 1 therefore logs "w1r3".
  p.enter = [](const RecordPager<Account>& pg, Account& a) {
    ++T.reads;
    T.log += "r" + std::to_string(pg.current);
    a = File[pg.current & 3];
  };
  p.leave = [](const RecordPager<Account>& pg, Account& a) {
    ++T.saves;
    T.log += "w" + std::to_string(pg.current);
    File[pg.current & 3] = a;
  };
  return p;
}

class MenuFormTest : public ::testing::Test {
 protected:
  // T and File are globals, so without this reset counts and edits would leak from one test into
  // the next.
  void SetUp() override {
    FreshHeadlessConsole();
    T = Trace{};
    for (int i = 0; i < 4; ++i) {
      File[i] = Account{};
      File[i].name.set("acct" + std::to_string(i));
    }
  }
};

// Each case starts from a fresh account named "start" with sex 2, a value neither toggle produces,
// so an untouched sex can be told from a toggled one. The Escape added to the keys leaves the
// form. Where a number is refused, the case has a space first, because the notice would take that
// Escape for itself.
TEST_F(MenuFormTest, KeyScriptsChangeTheRecord) {
  struct {
    const char* name;
    std::string keys;
    const char* text;
    int level, gold, flag, sex;
  } cases[] = {
      {"text field, cut to the record's 10", "AJonathan Quill\r"s, "Jonathan Q", 0, 0, 0, 2},
      {"number field", "B42\r", "start", 42, 0, 0, 2},
      {"a level that does not fit 16 bits is refused, with a notice", "B99999\r ", "start", 0, 0, 0, 2},
      {"commas typed into a number text", "C1,234,567\r", "start", 0, 1234567, 0, 2},
      {"toggle twice", "DD", "start", 0, 0, 0, 2},
      {"toggle once", "d", "start", 0, 0, 1, 2},
      {"toggle from one: other values become 1", "E", "start", 0, 0, 0, 1},
      {"toggle from one twice", "EE", "start", 0, 0, 0, 0},
      {"Enter on the bar after Down", key::Down + "\r42\r", "start", 42, 0, 0, 2},
      {"Escape inside a field keeps the value", "B5\x1b", "start", 0, 0, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Account a{};
    a.name.set("start");
    a.sex = 2;
    EditorRun run = RunEditorOnKeys([&] { RunMenuForm(Form(), a); }, c.keys + "\x1b");
    EXPECT_TRUE(run.returned);
    EXPECT_EQ(a.name.get(), c.text);
    EXPECT_EQ(a.level.get(), c.level);
    EXPECT_EQ(a.gold.get(), c.gold);
    EXPECT_EQ(a.flag, c.flag);
    EXPECT_EQ(a.sex, c.sex);
  }
}

// A number that does not fit is refused with a notice over row 12 that
// stays until the next key, then the form goes on as it was.
TEST_F(MenuFormTest, NumbersThatDoNotFitAreRefusedWithANotice) {
  struct {
    std::string keys;
    const char* notice;
  } cases[] = {
      {"B99999\r", "99999 does not fit: -32768 to 32767."},
      {"B-40000\r", "-40000 does not fit: -32768 to 32767."},
      {"C9999999999\r", "9999999999 does not fit: -2147483648 to 2147483647."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Account a{};
    // Values other than 0 show that a refused number leaves the field alone and is not stored as
    // 0.
    a.level.set(7);
    a.gold.set(8);
    // The space answers the notice, and only then does Escape reach the form.
    EditorRun run = RunEditorOnKeys([&] { RunMenuForm(Form(), a); }, c.keys + " \x1b");
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(a.level.get(), 7);
    EXPECT_EQ(a.gold.get(), 8);
    const ScreenShot& notice = run.WaitShowing(c.notice);
    EXPECT_NE(notice.RowText(12).find(c.notice), std::string::npos) << notice.RowText(12);
    EXPECT_EQ(run.waits.back().RowText(12).find("does not fit"), std::string::npos);  // gone after the key
  }
}

TEST_F(MenuFormTest, LinesBarAndFieldsShareTheEntryRows) {
  Account a{};
  a.gold.set(1500);
  // The script stops with C's field open, so the form does not return and run.end shows the field
  // as it was offered.
  EditorRun run = RunEditorOnKeys([&] { RunMenuForm(Form(), a); }, key::Down + key::Down + "C");
  ASSERT_FALSE(run.returned);
  const ScreenShot& first = run.waits[0];
  EXPECT_EQ(first.RowText(3), "  ACCOUNT EDITOR");
  EXPECT_EQ(first.RowText(7), "  (C) Gold  : 1,500");
  EXPECT_EQ(first.RowText(13), "  (Q) Quit");
  // 251 is the square root sign in code page 437, which marks the bar in column 1.
  EXPECT_EQ(first.CharAt(1, 5), 251);           // the bar on the first entry
  // waits[n] is the screen after n keys, so index 2 follows the second Down.
  EXPECT_EQ(run.waits[2].CharAt(1, 7), 251);    // two Downs: on C's row
  // C's field is on C's row, offered as the shown text.
  EXPECT_EQ(run.end.RowText(7), "  (C) Gold  : 1,500");
  EXPECT_EQ(run.end.cursorY, 7);
  EXPECT_EQ(run.end.AttrAt(15, 7), 0x1F);
  // The rows reported for the entries must agree with the rows seen on the screen: 5 for the
  // first, then one more for each.
  std::vector<int> rows = DrawnEntryRows(Form(), a);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], 5 + int(i)) << i;
}

TEST_F(MenuFormTest, WhatFollowsAndWhatEscapeDoes) {
  Account a{};
  // An action that says choose again is not followed by a redraw; a key of
  // no entry redraws.
  RunEditorOnKeys([&] { RunMenuForm(Form(), a); }, "FF" + key::Home + "\x1b");
  EXPECT_EQ(T.actions, 2);
  // One draw on entry and one for Home, which belongs to no entry; the two F actions add none.
  EXPECT_EQ(T.draws, 2);

  // Escape is the whole script, so the form returns only with Leave. Redraw gives a second draw
  // before the keys run out; ChooseAgain stays at one.
  for (MenuFollow escape : {MenuFollow::ChooseAgain, MenuFollow::Redraw, MenuFollow::Leave}) {
    T = Trace{};
    MenuForm<Account> form = Form();
    form.escape = escape;
    EditorRun run = RunEditorOnKeys([&] { RunMenuForm(form, a); }, "\x1b");
    EXPECT_EQ(run.returned, escape == MenuFollow::Leave);
    EXPECT_EQ(T.draws, escape == MenuFollow::Redraw ? 2 : 1);
  }
}

// The bar belongs to one run: each run starts it on the first entry, and
// with barOnChosen an entry chosen by its key takes it.
TEST_F(MenuFormTest, EachRunKeepsItsOwnBar) {
  // Gives 0 when no row carries the bar, which matches none of the expected rows, so a missing bar
  // fails the test.
  auto barRow = [](const ScreenShot& s) {
    for (int row = 5; row <= 13; ++row)
      if (s.CharAt(1, row) == 251) return row;
    return 0;
  };
  Account a{};
  // The s suffix keeps the zero bytes that a plain C string would end at. Zero followed by P is
  // the Down key, so this run leaves its bar two rows lower and the next one must still start on
  // row 5.
  RunEditorOnKeys([&] { RunMenuForm(Form(), a); }, "\0P\0P\x1b"s);
  EditorRun again = RunEditorOnKeys([&] { RunMenuForm(Form(), a); }, "D\x1b");
  EXPECT_EQ(barRow(again.waits[0]), 5);
  EXPECT_EQ(barRow(again.waits[1]), 5);  // D chosen by its key: the bar stays

  MenuForm<Account> form = Form();
  form.barOnChosen = true;
  EditorRun chosen = RunEditorOnKeys([&] { RunMenuForm(form, a); }, "DF\x1b");
  EXPECT_EQ(barRow(chosen.waits[1]), 8);  // on D after its toggle
  EXPECT_EQ(barRow(chosen.waits[2]), 10);  // on F after its action, no redraw
}

// The log begins with a save because RunMenuForm does not load the first record itself. For "[Q"
// from 1 with Wrap, "[" saves 1 and loads 3, then Q saves 3: "w1r3w3". At 0 with StopAtZero "["
// neither saves nor loads, leaving only Q's "w0".
TEST_F(MenuFormTest, PagerSavesOnEveryWayOutThroughOneHook) {
  struct {
    const char* name;
    PagerBounds bounds;
    int start;
    std::string keys;
    const char* log;
    int last;
  } cases[] = {
      {"wrap back from 1", PagerBounds::Wrap, 1, "[Q", "w1r3w3", 3},
      {"wrap forward from 3", PagerBounds::Wrap, 3, "]Q", "w3r1w1", 1},
      {"back at 0 does nothing", PagerBounds::StopAtZero, 0, "[Q", "w0", 0},
      {"forward has no upper limit", PagerBounds::StopAtZero, 2, "]]Q", "w2r3w3r4w4", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    T = Trace{};
    RecordPager<Account> pager = Pager(c.bounds);
    pager.current = c.start;
    EditorRun run = RunEditorOnKeys([&] { RunMenuForm(Form(), Buffer, &pager); }, c.keys);
    EXPECT_TRUE(run.returned);
    EXPECT_EQ(T.log, c.log);
    EXPECT_EQ(pager.current, c.last);
  }
  // An edit travels with the record it was made on.
  T = Trace{};
  RecordPager<Account> pager = Pager(PagerBounds::Wrap);
  // Loads record 1 into Buffer, which still holds what the cases above left there. Without it the
  // first save would write that over File[1].
  PageEnter(pager, Buffer);
  // Level 7 goes into record 1, "]" saves it and loads record 2, and 8 goes there before Q saves.
  // Record 3 is never visited and must stay 0.
  RunEditorOnKeys([&] { RunMenuForm(Form(), Buffer, &pager); }, "B7\r]B8\rQ");
  EXPECT_EQ(File[1].level.get(), 7);
  EXPECT_EQ(File[2].level.get(), 8);
  EXPECT_EQ(File[3].level.get(), 0);
}

TEST_F(MenuFormTest, HangUpTakesTheFormsOwnWayOutAndKeepsWhatWasConfirmed) {
  // C12 was still being typed: the field keeps its old value; C34 Enter
  // was confirmed.
  for (const std::string& keys :
       {"C12"s + key::HangUp, "C34\r"s + key::HangUp, key::HangUp, "D"s + key::HangUp}) {
    SCOPED_TRACE(keys);
    T = Trace{};
    RecordPager<Account> pager = Pager(PagerBounds::Wrap);
    PageEnter(pager, Buffer);
    // Starts as the other result, so HungUp can only come from the run.
    FormExit exit = FormExit::Left;
    EditorRun run = RunEditorOnKeys([&] { exit = RunMenuForm(Form(), Buffer, &pager); }, keys);
    EXPECT_TRUE(run.returned);
    EXPECT_EQ(exit, FormExit::HungUp);
    // A hang-up passes through the leave hook exactly once, even when it arrives inside a field.
    EXPECT_EQ(T.saves, 1);
    EXPECT_EQ(File[1].gold.get(), keys.substr(0, 4) == "C34\r" ? 34 : 0);
    EXPECT_EQ(File[1].flag, keys[0] == 'D' ? 1 : 0);
    // The next script expects gold and flag to start from 0 again.
    File[1] = Account{};
  }
}

}  // namespace
