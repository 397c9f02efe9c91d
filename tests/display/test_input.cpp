/*
 * Drives the text and number entry fields with scripted keys on the headless console. A script
 * that ends in Enter, Escape or a hang-up lets the field return, and its value and final cells are
 * compared. A script that simply runs out leaves the field waiting, and SnapshotWhenKeysRunOut
 * gives the row, cursor and colours of that moment. InsertMode is global and outlives a field, so
 * table loops set it again before each case that could be affected by it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "display/console.h"
#include "display/input.h"
#include "display/writer.h"
#include "tests/support/editor_run.h"
#include "tests/support/key_script.h"
#include "tests/support/screen_text.h"

namespace {

using key::End;
using key::Enter;
using key::HangUp;  // the connection dropped
using key::Home;
using key::Left;
using key::PgDn;
using key::PgUp;
using key::Right;
const std::string& Ins = key::Insert;
const std::string& Del = key::Delete;
const std::string& Esc = key::Escape;
const std::string& Bs = key::Backspace;

std::string Repeat(const std::string& key, int n) {
  std::string s;
  for (int i = 0; i < n; i++) s += key;
  return s;
}

// What a field shows while it waits for a key: the cursor, its shape and the
// cells of the cursor's row.
struct EditSnapshot {
  // While this is false the other members hold only their defaults, so tests assert it before they
  // look at the rest.
  bool ranOut = false;  // the key script ran out while the field waited
  int cursorX = 0, cursorY = 0;
  CursorShape shape = CursorShape::Hidden;
  std::string chars;              // 80 characters of the row
  std::vector<uint8_t> attrs;     // 80 attributes of the row
};

// Runs an edit on the headless console with the given keys and gives the
// field as it stood waiting for the key after the script.
EditSnapshot SnapshotWhenKeysRunOut(const std::string& keys, const std::function<void()>& edit) {
  EditSnapshot snap;
  EditorRun run = RunEditorOnKeys(edit, keys);
  if (run.returned) return snap;  // the edit ended before the keys ran out
  // run.end is the screen at the wait where the script ran out. The live console is no use here:
  // the edit has since been hung up and has redrawn its cells.
  const ScreenShot& s = run.end;
  snap.ranOut = true;
  snap.cursorX = s.cursorX;
  snap.cursorY = s.cursorY;
  snap.shape = s.cursorShape;
  // Columns count from 1 but the string and the vector from 0, so column 10 is found at index 9.
  for (int c = 1; c <= ScreenColumns; c++) {
    snap.chars += char(s.CharAt(c, s.cursorY));
    snap.attrs.push_back(s.AttrAt(c, s.cursorY));
  }
  return snap;
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessConsole();
    ClearHeadlessKeys();
    ResetAnsiState();
    InsertMode = true;
  }
};

// No separate stored length is passed for these cases, so maxLength limits both the box and the
// value.
struct TextCase {
  const char* what;
  std::string initial;
  int maxLength;
  std::string keys;
  std::string result;
};

// The first key decides what happens to the offered text: a typed character replaces it, while a
// movement or editing key keeps it for changing. That is why many scripts begin with Home or End.
// Enter returns the text as cut to the field, but Escape and a hang-up return the initial value
// uncut.
TEST_F(InputTest, TextFieldKeyScripts) {
  const std::string path = "C:\\WINDOWS\\COMMAND\\EDIT.COM";
  // A full field still takes keys, each replacing the last character: with length 3, "abcdef"
  // fills "abc", then d, e and f take the third place in turn, giving "abf". Backspace as the very
  // first key counts as a typed character 8, so "ab" after it gives "\bab", yet Enter straight
  // after it gives an empty text.
  const std::vector<TextCase> cases = {
      {"first key replaces the text", path, 40, "d" + Enter, "d"},
      {"Enter at once keeps the text", path, 40, Enter, path},
      {"Enter trims trailing blanks", "abc   ", 10, Enter, "abc"},
      {"Escape after editing restores", path, 40, "xyz" + Bs + Esc, path},
      {"text longer than the field is cut", "ABCDEFGHIJKL", 10, Enter, "ABCDEFGHIJ"},
      {"Escape restores the uncut text", "ABCDEFGHIJKL", 10, End + "Z" + Bs + Esc,
       "ABCDEFGHIJKL"},
      {"last cell: each key replaces the last character", "ABCDEFGHIJ", 10,
       End + "XYZ" + Enter, "ABCDEFGHIZ"},
      {"last cell after a first key", "", 3, "abcdef" + Enter, "abf"},
      {"Backspace first then Enter gives empty", "abc", 10, Bs + Enter, ""},
      {"Backspace first then typing follows the 8", "abc", 10, Bs + "ab" + Enter, "\bab"},
      {"Backspace at the first cell does nothing", "abc", 10, Home + Bs + Enter, "abc"},
      {"Backspace deletes before the cursor", "abc", 10, End + Left + Bs + Enter, "ac"},
      {"Delete under the cursor", "abc", 10, Home + Del + Enter, "bc"},
      {"Delete past the end does nothing", "abc", 10, End + Del + Enter, "abc"},
      {"Left stops at the first cell", "abc", 10, Home + Left + Left + "z" + Enter, "zabc"},
      {"Right stops after the last character", "abc", 10, Home + Repeat(Right, 6) + "z" + Enter,
       "abcz"},
      {"insert in the middle", "abc", 10, Home + Right + "XY" + Enter, "aXYbc"},
      {"insert into a full field drops the end", "abcde", 5, Home + "Z" + Enter, "Zabcd"},
      {"PgUp moves to the start", "abc", 10, PgUp + "z" + Enter, "zabc"},
      {"PgDn moves to the end", "abc", 10, Home + PgDn + "z" + Enter, "abcz"},
      {"overwrite replaces and appends", "abc", 10, Home + Ins + "XYZW" + Enter, "XYZW"},
      {"overwrite in the last cell", "abc", 3, End + Ins + "Q" + Enter, "abQ"},
      {"other extended keys do nothing", "abc", 10, key::Up + key::F(1) + Enter, "abc"},
      {"colour codes stay in the text", "`2Hi", 10, Enter, "`2Hi"},
      // a hang-up ends the field as Escape does: what was being typed is dropped
      {"hang-up drops the typed text", path, 40, "ne" + Left + "w" + HangUp, path},
      {"hang-up at once keeps the text", path, 40, HangUp, path},
      // pasted text is typed text here, the one place it goes
      {"a paste is typed at the cursor", "abc", 10, End + key::Paste("de") + Enter, "abcde"},
      {"a paste as the first key replaces the text", path, 40, key::Paste("D:\\ED") + Enter,
       "D:\\ED"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartHeadlessConsole();
    ClearHeadlessKeys();
    // The overwrite cases press Insert and leave the mode switched off, which would change the
    // results of the insert cases that follow.
    InsertMode = true;
    AddHeadlessKeys(c.keys);
    EXPECT_EQ(InputField(5, 7, c.maxLength, 1, 15, c.initial), c.result);
  }
}

TEST_F(InputTest, FieldCellsAfterTheEdit) {
  // White on blue while editing; afterwards the text stays in the field's
  // foreground on the background of the caller, padded to length + 1 cells.
  SetBackground(0);
  SetForeground(7);
  AddHeadlessKeys("d" + Enter);
  // A field of length 40 owns 41 cells, here columns 37 to 77; the extra one gives the cursor a
  // place after a full text.
  EXPECT_EQ(InputField(37, 5, 40, 1, 15, "C:\\WINDOWS\\COMMAND\\EDIT.COM"), "d");
  EXPECT_EQ(CellBytes(5, 37, 78), "d" + std::string(40, ' ') + " ");
  for (int c = 37; c <= 77; c++) EXPECT_EQ(AttrAt(c, 5), 0x0F) << "column " << c;
  // A blank in column 78 looks the same whether it was written or left alone, so only the
  // attribute can show a write too far.
  EXPECT_EQ(AttrAt(78, 5), 0x07);  // the cell after the field is untouched
  EXPECT_EQ(AttrAt(36, 5), 0x07);
  EXPECT_EQ(Console.cursorX, 78);
  EXPECT_EQ(Console.cursorY, 5);
  EXPECT_EQ(Console.cursorShape, CursorShape::Hidden);
}

TEST_F(InputTest, ColourCodesShowInColourAfterTheEdit) {
  AddHeadlessKeys(Enter);
  // The text is eight characters with its two colour codes and so just fits: the length limit
  // counts the codes, while the padding afterwards counts only what is visible.
  EXPECT_EQ(InputField(10, 2, 8, 1, 15, "`2Hi`%Yo"), "`2Hi`%Yo");
  // Visible length 4: four characters then 8 - 4 + 1 spaces.
  EXPECT_EQ(CellBytes(2, 10, 18), "HiYo     ");
  EXPECT_EQ(AttrAt(10, 2), 0x02);
  EXPECT_EQ(AttrAt(11, 2), 0x02);
  EXPECT_EQ(AttrAt(12, 2), 0x0F);
  // Column 14 is the first padding blank, and it takes the last colour set by the text, not the
  // first.
  EXPECT_EQ(AttrAt(14, 2), 0x0F);
  EXPECT_EQ(AttrAt(19, 2), 0x07);  // the cell after the field is untouched
}

TEST_F(InputTest, EscapeWritesTheUncutTextBeyondTheField) {
  AddHeadlessKeys("x" + Esc);
  EXPECT_EQ(InputField(10, 2, 5, 1, 15, "ABCDEFGH"), "ABCDEFGH");
  // The field's own cells end at column 15, but the restored text runs on through column 17.
  EXPECT_EQ(CellBytes(2, 10, 18), "ABCDEFGH ");
  EXPECT_EQ(Console.cursorX, 18);  // no padding: the text is longer than the field
}

// A zero in either place makes the field ignore both: column 0 with row 3 edits at the cursor,
// 20,9, and so does column 7 with row 0, at 30,12.
TEST_F(InputTest, CurrentCursorWhenColumnOrRowIsZero) {
  ConsoleGotoXY(20, 9);
  AddHeadlessKeys("ok" + Enter);
  EXPECT_EQ(InputField(0, 3, 4, 1, 15, "old"), "ok");
  EXPECT_EQ(CellBytes(9, 20, 24), "ok   ");
  // Row 3 was asked for but must stay blank, since the row is not used without a column.
  EXPECT_EQ(CellBytes(3, 1, 10), std::string(10, ' '));

  ConsoleGotoXY(30, 12);
  AddHeadlessKeys(Enter);
  EXPECT_EQ(InputNumber(7, 0, 4, 1, 15, 42), 42);
  EXPECT_EQ(CellBytes(12, 30, 34), "42   ");
}

TEST_F(InputTest, ZeroBackgroundUsesTheCurrentColours) {
  SetBackground(4);
  SetForeground(14);
  AddHeadlessKeys(Enter);
  InputField(3, 3, 4, 0, 15, "ab");
  // With background 0 the foreground argument 15 is ignored as well: 0x4E is the caller's yellow
  // 14 on red 4.
  EXPECT_EQ(AttrAt(3, 3), 0x4E);
  EXPECT_EQ(AttrAt(7, 3), 0x4E);
}

// Insert is a toggle. The first field switches to overwrite and the second, which never presses
// it, turns "abc" into "Xbc"; the third switches back and gets "Xabc". Home comes before each X,
// because an X as first key would replace the whole text.
TEST_F(InputTest, InsertModeCarriesToTheNextField) {
  AddHeadlessKeys(Ins + Enter);
  InputField(1, 1, 10, 1, 15, "abc");
  EXPECT_FALSE(InsertMode);
  AddHeadlessKeys(Home + "X" + Enter);
  EXPECT_EQ(InputField(1, 2, 10, 1, 15, "abc"), "Xbc");
  AddHeadlessKeys(Ins + Home + "X" + Enter);
  EXPECT_EQ(InputField(1, 3, 10, 1, 15, "abc"), "Xabc");
  EXPECT_TRUE(InsertMode);
}

struct WaitingCase {
  const char* what;
  bool insertMode;
  std::string initial;
  int maxLength;
  std::string keys;
  std::string shown;  // the field's length + 1 cells from column 10
  int cursorX;
  CursorShape shape;
};

// The cursor may stand one cell past a full text: with six characters in columns 10 to 15 it waits
// on 16, and X and then Y typed there both replace the sixth, giving "abcdeY".
TEST_F(InputTest, TextFieldWhileItWaits) {
  const std::vector<WaitingCase> cases = {
      {"drawn with its blank cell", true, "abc", 6, "", "abc    ", 10, CursorShape::Underline},
      {"overwrite mode shows a block", false, "abc", 6, "", "abc    ", 10, CursorShape::Block},
      {"Insert switches to the block", true, "abc", 6, Ins, "abc    ", 10, CursorShape::Block},
      {"Insert twice is the underline again", true, "abc", 6, Ins + Ins, "abc    ", 10,
       CursorShape::Underline},
      {"a first key replaces the text", true, "abc", 6, "d", "d      ", 11,
       CursorShape::Underline},
      {"a cut text shows its first characters", true, "ABCDEFGHIJKL", 10, "",
       "ABCDEFGHIJ ", 10, CursorShape::Underline},
      {"colour codes show raw", true, "`2Hi", 6, End, "`2Hi   ", 14, CursorShape::Underline},
      {"End goes after the last character", true, "abc", 6, End, "abc    ", 13,
       CursorShape::Underline},
      {"Right stops after the last character", true, "abc", 6, Repeat(Right, 5), "abc    ", 13,
       CursorShape::Underline},
      {"Left stops at the first cell", true, "abc", 6, End + Repeat(Left, 5), "abc    ", 10,
       CursorShape::Underline},
      {"Backspace moves left", true, "abc", 6, End + Bs, "ab     ", 12, CursorShape::Underline},
      {"Delete keeps the cursor", true, "abc", 6, Right + Del, "ac     ", 11,
       CursorShape::Underline},
      {"typing in the last cell keeps the cursor there", true, "abcdef", 6, End + "XY",
       "abcdeY ", 16, CursorShape::Underline},
      {"overwrite writes at the cursor", false, "abc", 6, Right + "XYZ", "aXYZ   ", 14,
       CursorShape::Block},
      {"Backspace first shows character 8 in the field", true, "abc", 6, Bs,
       "\b      ", 11, CursorShape::Underline},
  };
  for (const WaitingCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartHeadlessConsole();
    // Row 4 is cells[3]. Filling it with # makes a write outside the field visible, which blanks
    // on a cleared screen would hide.
    for (int col = 1; col <= ScreenColumns; col++) Console.cells[3][col - 1] = Cell{'#', 0x07};
    InsertMode = c.insertMode;
    EditSnapshot snap = SnapshotWhenKeysRunOut(
        c.keys, [&] { InputField(10, 4, c.maxLength, 1, 15, c.initial); });
    ASSERT_TRUE(snap.ranOut);
    EXPECT_EQ(snap.cursorX, c.cursorX);
    EXPECT_EQ(snap.cursorY, 4);
    EXPECT_EQ(snap.shape, c.shape);
    // As a column this is the field's last cell; as an index from 0 it is the first character to
    // the right. For length 6, column 16 is the blank cell and substr(16) starts at column 17.
    const int last = 10 + c.maxLength;
    EXPECT_EQ(snap.chars.substr(9, size_t(c.maxLength) + 1), c.shown);
    EXPECT_EQ(snap.chars.substr(0, 9), std::string(9, '#'));   // left of the field
    EXPECT_EQ(snap.chars.substr(size_t(last)), std::string(size_t(ScreenColumns - last), '#'));
    for (int col = 10; col <= last; col++) EXPECT_EQ(snap.attrs[size_t(col - 1)], 0x1F) << col;
  }
}

// A value longer than its box (10 wide, 11 cells from column 10) scrolls
// in it, and the field keeps up to its stored length (20) of it.
TEST_F(InputTest, LongTextScrollsWithinItsBox) {
  const std::string path = "/srv/bbs/long_dir";  // 17 characters
  struct Case {
    const char* what;
    std::string keys;
    std::string shown;  // the 11 cells while it waits
    int cursorX;
  } cases[] = {
      {"offered: its beginning", "", "/srv/bbs/lo", 10},
      {"End: its tail, the cursor after it", End, "s/long_dir ", 20},
      {"End then Home", End + Home, "/srv/bbs/lo", 10},
      {"Right past the box moves the view", Repeat(Right, 12), "rv/bbs/long", 20},
      {"Left back into view", End + Repeat(Left, 12), "bbs/long_di", 10},
      {"typed on past the box", End + "XYZ", "ong_dirXYZ ", 20},
      {"typing past the stored length replaces the last", End + "ABCDEF", "ong_dirABF ", 20},
      {"a first key, then typing on", Repeat("q", 14), "qqqqqqqqqq ", 20},
      {"Backspace at the end", End + Bs + Bs, "bbs/long_d ", 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartHeadlessConsole();
    for (int col = 1; col <= ScreenColumns; col++) Console.cells[3][col - 1] = Cell{'#', 0x07};
    InsertMode = true;
    EditSnapshot snap =
        SnapshotWhenKeysRunOut(c.keys, [&] { InputField(10, 4, 10, 1, 15, path, 20); });
    ASSERT_TRUE(snap.ranOut);
    EXPECT_EQ(snap.chars.substr(9, 11), c.shown);
    EXPECT_EQ(snap.cursorX, c.cursorX);
    EXPECT_EQ(snap.chars.substr(20), std::string(60, '#'));  // nothing past the box
  }
  // The whole value comes back, and the box shows its beginning.
  const std::pair<std::string, std::string> results[] = {
      {Enter, path},
      {End + "XYZ" + Enter, path + "XYZ"},
      {End + "ABCDEF" + Enter, path + "ABF"},
      {Home + Del + Enter, path.substr(1)},
      {"x" + Esc, path},
  };
  for (const auto& [keys, result] : results) {
    SCOPED_TRACE(keys);
    StartHeadlessConsole();
    ClearHeadlessKeys();
    for (int col = 1; col <= ScreenColumns; col++) Console.cells[3][col - 1] = Cell{'#', 0x07};
    AddHeadlessKeys(keys);
    EXPECT_EQ(InputField(10, 4, 10, 1, 15, path, 20), result);
    // After the edit the eleventh cell is blank even for a longer value, although it can show a
    // character while the field waits.
    EXPECT_EQ(ScreenRowText(4).substr(9, 11), result.substr(0, 10) + " ");
    EXPECT_EQ(ScreenRowText(4).substr(20), std::string(60, '#'));
  }
}

// End, PgDn and PgUp leave the cursor alone here, unlike in a text field; Home and the arrows
// still move it. Characters are not checked as they are typed, only when the field ends.
TEST_F(InputTest, NumberFieldWhileItWaits) {
  struct Case {
    const char* what;
    std::string keys;
    std::string shown;
    int cursorX;
  };
  const std::vector<Case> cases = {
      {"drawn", "", "100    ", 10},
      {"End does not move", End, "100    ", 10},
      {"PgDn does not move", PgDn, "100    ", 10},
      {"PgUp does not move", Right + Right + PgUp, "100    ", 12},
      {"Home moves", Right + Right + Home, "100    ", 10},
      {"any character is taken", "a-$", "a-$    ", 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartHeadlessConsole();
    InsertMode = true;
    EditSnapshot snap =
        SnapshotWhenKeysRunOut(c.keys, [&] { InputNumber(10, 4, 6, 1, 15, 100); });
    ASSERT_TRUE(snap.ranOut);
    EXPECT_EQ(snap.chars.substr(9, 7), c.shown);
    EXPECT_EQ(snap.cursorX, c.cursorX);
    EXPECT_EQ(snap.shape, CursorShape::Underline);
  }
}

// Result and shown are kept apart because text that is no number gives 0 but stays on the screen
// as typed.
struct NumberCase {
  const char* what;
  int32_t initial;
  int maxLength;
  std::string keys;
  int32_t result;
  std::string shown;  // the field's cells afterwards
};

// The whole text must be one number that fits in 32 bits, or the result is 0: "12x" is not read as
// 12, and 2147483648 is one too many, while -2147483648 still fits. Leading blanks, a sign and a $
// for hexadecimal are accepted. An emptied field gives 0 too, but is redrawn as "0".
TEST_F(InputTest, NumberFieldKeyScripts) {
  // The keys that do nothing still count as a first key, so the old digits stay: after End the 5
  // goes in at the start and gives 5100, and after Right and PgUp it goes in behind the 1 and
  // gives 1500. In overwrite mode 7 replaces only the 1 of 100, giving 700.
  const std::vector<NumberCase> cases = {
      {"Enter keeps the value", 100, 6, Enter, 100, "100    "},
      {"typed digits", 100, 6, "250" + Enter, 250, "250    "},
      {"negative", 100, 6, "-5" + Enter, -5, "-5     "},
      {"a letter gives 0 and stays shown", 100, 6, "x" + Enter, 0, "x      "},
      {"every digit deleted gives 0", 100, 6, Home + Del + Del + Del + Enter, 0, "0      "},
      {"Backspace over every digit", 100, 6, Repeat(Right, 3) + Repeat(Bs, 3) + Enter, 0,
       "0      "},
      {"Escape after editing", 100, 6, "9" + Esc, 100, "100    "},
      {"hexadecimal", 0, 6, "$FF" + Enter, 255, "$FF    "},
      {"leading space and plus sign", 0, 6, " +12" + Enter, 12, " +12   "},
      {"junk after digits gives 0", 0, 6, "12x" + Enter, 0, "12x    "},
      {"beyond 32 bits gives 0", 0, 11, "2147483648" + Enter, 0, "2147483648  "},
      {"lowest value", 0, 11, "-2147483648" + Enter, INT32_MIN, "-2147483648 "},
      {"End does nothing", 100, 6, End + "5" + Enter, 5100, "5100   "},
      {"PgDn does nothing", 100, 6, PgDn + "5" + Enter, 5100, "5100   "},
      {"PgUp does nothing", 100, 6, Right + PgUp + "5" + Enter, 1500, "1500   "},
      {"Home works", 100, 6, Right + Right + Home + "5" + Enter, 5100, "5100   "},
      {"overwrite", 100, 6, Ins + "7" + Enter, 700, "700    "},
      {"last cell rule", 123456, 6, Repeat(Right, 6) + "9" + Enter, 123459, "123459 "},
      {"hang-up keeps the old value", 100, 6, "42" + HangUp, 100, "100    "},
      {"a paste is typed", 100, 6, key::Paste("75") + Enter, 75, "75     "},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartHeadlessConsole();
    ClearHeadlessKeys();
    InsertMode = true;
    AddHeadlessKeys(c.keys);
    EXPECT_EQ(InputNumber(10, 3, c.maxLength, 1, 15, c.initial), c.result);
    // Each shown text is the field's length plus one long, so the comparison covers the blank cell
    // and catches old digits left behind by a shorter entry.
    EXPECT_EQ(CellBytes(3, 10, 10 + int(c.shown.size()) - 1), c.shown);
    // The field's foreground 15 stays after the edit, but its background 1 gives way to the
    // caller's 0.
    EXPECT_EQ(AttrAt(10, 3), 0x0F);
  }
}

}  // namespace
