#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "forms/fields.h"
#include "forms/pager.h"

// Menu forms: a menu screen described by a table. The heading, the entry
// lines, the ChooseKey key string and the bar rows all come from the table:
// entry i (from 0) is drawn on row firstRow + i, its bar is there, and its
// input field is on that row too. Texts are the editor's own, word for word.
// tests/shell/test_menu_forms.cpp holds every menu form of the program to
// this: add each new form to its table.
//
// One pass: (reset the ANSI state,) draw the heading lines, one line per
// entry (label + shown value, WriteLineCodes), the footer; (hide the cursor;)
// ChooseKey over the keys in entry order at column 1, row firstRow, with
// the bar where it was; act on the key; then do what follows.

// What follows an entry's change.
enum class MenuFollow : uint8_t {
  Redraw,       // draw the whole screen again, from the record in memory
  ChooseAgain,  // no redraw: back to ChooseKey
  ReadAgain,    // the pager's enter hook (or the form's read hook), then redraw
  Leave         // the form returns
};

// How an entry's value is shown after its label.
enum class MenuShow : uint8_t {
  Nothing,  // the label alone
  Text,     // the Text field
  Int,      // FormatInt of the number field
  Commas,   // FormatCommas of the number field
  YesNo,    // YesNoText of the number field (not 0 is yes)
  Custom    // showValue(record)
};

// How an entry changes its value.
enum class MenuChange : uint8_t {
  None,         // nothing (a key that only does what follows)
  TextField,    // InputField at (column, the entry's row), width; stored cut to the field's max
  NumberText,   // InputField from the value as editFormat text; ParseNumber; StoreNumber
  NumberField,  // InputNumber at (column, row), width, from the value; StoreNumber
  Toggle,       // 0 becomes 1, any other value 0
  ToggleOne,    // 1 becomes 0, any other value 1
  Action,       // action(record) runs and says what follows (none set: `then` follows)
  PageBack,     // the pager steps back, its hooks save and read: Redraw (no step: ChooseAgain)
  PageForward,  // the pager steps forward, the same
  Leave         // the pager's save-on-leave hook (when there is a pager), then Leave
};

struct MenuEntry {
  char key = 0;               // upper-case letter, digit or sign
  const char* label = "";     // the line's text before the value
  MenuShow show = MenuShow::Nothing;
  FieldRef field = {};
  std::string (*showValue)(void* record) = nullptr;  // MenuShow::Custom
  MenuChange change = MenuChange::None;
  int column = 0;             // the input field's column and width
  int width = 0;
  NumberFormat editFormat = NumberFormat::Int;  // NumberText: the text offered
  MenuFollow (*action)(void* record) = nullptr; // MenuChange::Action
  MenuFollow then = MenuFollow::Redraw;         // after the change (not Action, PageBack, PageForward, Leave)
  bool barAfter = false;      // after the change, the bar goes back on this entry
                              // (a sub-editor that used the chooser moved it)
};

// A heading line: text, then value(record) when there is one.
struct MenuLine {
  const char* text = "";
  std::string (*value)(void* record) = nullptr;
};

struct MenuForm {
  std::span<const MenuLine> heading = {};
  std::span<const MenuEntry> entries = {};
  int firstRow = 5;              // row of the first entry and of the bar's first position
  const char* footer = nullptr;  // written with WriteCodes after the entries, no line end
  MenuFollow escape = MenuFollow::Leave;  // what Escape does in this menu
  char leaveKey = 'Q';           // the entry that is the way out, run on a hang-up
  bool barOnFirstAtEntry = true; // ChooseKey("", 0, 0, 1) when the form is entered
  bool resetAnsiBeforeDraw = false;
  bool cursorOffWhileChoosing = false;
  int fieldBackground = 1;
  int fieldForeground = 15;
  void (*read)(void* record) = nullptr;  // ReadAgain without a pager
};

enum class FormExit : uint8_t { Left, HungUp };

// The ChooseKey key string: the entries' keys in order.
std::string MenuKeys(const MenuForm& form);
// Draws the whole screen for the record.
void DrawMenuForm(const MenuForm& form, void* record);
// The screen row on which DrawMenuForm starts each entry's line (draws the
// form to measure it); a form is well made when entry i is on firstRow + i.
std::vector<int> DrawnEntryRows(const MenuForm& form, void* record);
// Applies entry `index`'s change to the record (as if its key was chosen)
// and returns what follows.
MenuFollow ApplyMenuEntry(const MenuForm& form, int index, void* record, RecordPager* pager);

// Runs the form until an entry or Escape leaves it. A hang-up (ChooseKey
// gives KeyHangUp) runs the leaveKey entry, the form's own way out, and
// returns HungUp. With a pager, the record edited is pager->recordAt of the
// current number when that is set, else `record`; the pager's enter hook is
// not called at entry (the caller enters its first record with PageEnter).
FormExit RunMenuForm(const MenuForm& form, void* record, RecordPager* pager = nullptr);
