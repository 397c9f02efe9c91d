#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "display/chooser.h"
#include "display/console.h"
#include "display/keycodes.h"
#include "display/writer.h"
#include "forms/fields.h"
#include "forms/pager.h"

// Menu forms: a menu screen described by a table, typed over the record it
// edits (MenuForm<PlayerRecord> runs on a PlayerRecord and on nothing else).
// The heading, the entry lines, the ChooseKey key string and the bar rows
// all come from the table: entry i (from 0) is drawn on row firstRow + i,
// its bar is there, and its input field is on that row too. Texts are the
// editor's own, word for word. tests/shell/test_menu_forms.cpp holds every
// menu form of the program to this: add each new form to its table.
//
// One pass: (reset the ANSI state,) draw the heading lines, one line per
// entry (label + shown value, WriteLineCodes), the footer; (hide the cursor;)
// ChooseKey over the keys in entry order at column 1, row firstRow, with
// the run's bar where it was; act on the key; then do what follows.

// What follows an entry's change.
enum class MenuFollow : uint8_t {
  Redraw,       // draw the whole screen again, from the record in memory
  ChooseAgain,  // no redraw: back to ChooseKey
  ReadAgain,    // the pager's enter hook, then redraw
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
  NumberText,   // InputField from the value as editFormat text; read as ParseNumber does
  NumberField,  // InputNumber's field at (column, row), width, from the value; read as it reads
  Toggle,       // 0 becomes 1, any other value 0
  ToggleOne,    // 1 becomes 0, any other value 1
  Action,       // action(run) runs and says what follows (none set: `then` follows)
  PageBack,     // the pager steps back, its hooks save and read: Redraw (no step: ChooseAgain)
  PageForward,  // the pager steps forward, the same
  Leave         // the pager's save-on-leave hook (when there is a pager), then Leave
};
// Both number changes store by the one rule of StoreOfferedNumber: a value
// left as offered stays as stored.

template <typename Record>
struct MenuRun;

template <typename Record>
struct MenuEntry {
  char key = 0;               // upper-case letter, digit or sign
  const char* label = "";     // the line's text before the value
  MenuShow show = MenuShow::Nothing;
  Field<Record> field = {};
  std::string (*showValue)(const Record& record) = nullptr;  // MenuShow::Custom
  MenuChange change = MenuChange::None;
  int column = 0;             // the input field's column and width
  int width = 0;
  NumberFormat editFormat = NumberFormat::Int;      // NumberText: the text offered
  MenuFollow (*action)(MenuRun<Record>& run) = nullptr;  // MenuChange::Action
  MenuFollow then = MenuFollow::Redraw;  // after the change (not Action, PageBack, PageForward, Leave)
};

// A heading line: text, then value(record) when there is one.
template <typename Record>
struct MenuLine {
  const char* text = "";
  std::string (*value)(const Record& record) = nullptr;
};

template <typename Record>
struct MenuForm {
  std::span<const MenuLine<Record>> heading = {};
  std::span<const MenuEntry<Record>> entries = {};
  int firstRow = 5;              // row of the first entry and of the bar's first position
  const char* footer = nullptr;  // written with WriteCodes after the entries, no line end
  MenuFollow escape = MenuFollow::Leave;  // what Escape does in this menu
  char leaveKey = 'Q';           // the entry that is the way out, run on a hang-up
  bool barOnChosen = false;      // after an entry's change the bar stands on that entry
  bool resetAnsiBeforeDraw = false;     // ResetAnsiState before every draw
  bool cursorOffWhileChoosing = false;  // the cursor hidden while the bar waits
  int fieldBackground = 1;
  int fieldForeground = 15;
};

// The state of one run of a form: the record it edits, its pager, and its
// bar, which starts on the first entry. An action may move the bar (a pick
// menu that runs its own chooser on it).
template <typename Record>
struct MenuRun {
  const MenuForm<Record>& form;
  Record* record = nullptr;              // the record edited
  RecordPager<Record>* pager = nullptr;  // null: one record, no paging
  int16_t bar = 1;
};

enum class FormExit : uint8_t { Left, HungUp };

// The untyped steps under the typed ones below.
namespace menu_core {
struct FieldChange {
  MenuChange change;
  FieldRef field;
  int column, row, width;
  NumberFormat editFormat;
  int background, foreground;
};
// The shown value of the kinds that read the field (not Custom).
std::string FieldShown(MenuShow show, MenuChange change, int width, FieldRef field, const void* record);
// TextField, NumberText, NumberField, Toggle and ToggleOne on the record.
void ChangeField(const FieldChange& change, void* record);
}  // namespace menu_core

// The ChooseKey key string: the entries' keys in order.
template <typename Record>
std::string MenuKeys(const MenuForm<Record>& form) {
  std::string keys;
  for (const MenuEntry<Record>& entry : form.entries) keys += entry.key;
  return keys;
}

// Draws the whole screen for the record; with rows, notes the screen row on
// which each entry's line starts.
template <typename Record>
void DrawMenuForm(const MenuForm<Record>& form, const Record& record, std::vector<int>* rows = nullptr) {
  if (form.resetAnsiBeforeDraw) ResetAnsiState();
  for (const MenuLine<Record>& line : form.heading)
    WriteLineCodes(line.value ? line.text + line.value(record) : std::string(line.text));
  for (const MenuEntry<Record>& entry : form.entries) {
    if (rows) rows->push_back(Console.cursorY);
    const std::string shown =
        entry.show != MenuShow::Custom ? menu_core::FieldShown(entry.show, entry.change, entry.width, entry.field, &record)
        : entry.showValue              ? entry.showValue(record)
                                       : std::string();
    WriteLineCodes(entry.label + shown);
  }
  if (form.footer) WriteCodes(form.footer);
}

// The rows DrawMenuForm starts each entry's line on (draws the form to
// measure it); a form is well made when entry i is on firstRow + i.
template <typename Record>
std::vector<int> DrawnEntryRows(const MenuForm<Record>& form, const Record& record) {
  std::vector<int> rows;
  DrawMenuForm(form, record, &rows);
  return rows;
}

// Applies entry `index`'s change to the run's record (as if its key was
// chosen) and returns what follows.
template <typename Record>
MenuFollow ApplyMenuEntry(MenuRun<Record>& run, int index) {
  const MenuForm<Record>& form = run.form;
  const MenuEntry<Record>& e = form.entries[size_t(index)];
  MenuFollow follow = e.then;
  switch (e.change) {
    case MenuChange::None:
      break;
    case MenuChange::Action:
      if (e.action) follow = e.action(run);
      break;
    case MenuChange::PageBack:
      // The enter hook has read the new record when the step was made.
      follow = run.pager && PageBack(*run.pager, *run.record) ? MenuFollow::Redraw : MenuFollow::ChooseAgain;
      break;
    case MenuChange::PageForward:
      follow = run.pager && PageForward(*run.pager, *run.record) ? MenuFollow::Redraw : MenuFollow::ChooseAgain;
      break;
    case MenuChange::Leave:
      if (run.pager) PageLeave(*run.pager, *run.record);
      follow = MenuFollow::Leave;
      break;
    default:
      menu_core::ChangeField({e.change, e.field, e.column, form.firstRow + index, e.width, e.editFormat,
                              form.fieldBackground, form.fieldForeground},
                             run.record);
      break;
  }
  if (form.barOnChosen) run.bar = int16_t(index + 1);
  return follow;
}

namespace menu_core {
template <typename Record>
int EntryIndex(const MenuForm<Record>& form, uint8_t key) {
  for (size_t i = 0; i < form.entries.size(); ++i)
    if (uint8_t(form.entries[i].key) == key) return int(i);
  return -1;
}

template <typename Record>
FormExit Run(MenuRun<Record>& run) {
  const MenuForm<Record>& form = run.form;
  const std::string keys = MenuKeys(form);
  bool draw = true;
  for (;;) {
    if (draw) DrawMenuForm(form, *run.record);
    if (form.cursorOffWhileChoosing) CursorOff();
    const uint8_t key = ChooseKey(keys, 1, int8_t(form.firstRow), run.bar);
    if (key == KeyHangUp) {
      // The form's own way out, the one that saves.
      const int leave = EntryIndex(form, uint8_t(form.leaveKey));
      if (leave >= 0) ApplyMenuEntry(run, leave);
      return FormExit::HungUp;
    }
    MenuFollow follow = MenuFollow::Redraw;  // a key of no entry draws the menu again
    if (key == KeyEscape) {
      follow = form.escape;
    } else if (const int index = EntryIndex(form, key); index >= 0) {
      follow = ApplyMenuEntry(run, index);
    }
    switch (follow) {
      case MenuFollow::Redraw:
        draw = true;
        break;
      case MenuFollow::ChooseAgain:
        draw = false;
        break;
      case MenuFollow::ReadAgain:
        if (run.pager) PageEnter(*run.pager, *run.record);
        draw = true;
        break;
      case MenuFollow::Leave:
        return HangUpPending() ? FormExit::HungUp : FormExit::Left;
    }
  }
}
}  // namespace menu_core

// Runs the form on the record until an entry or Escape leaves it, the bar
// starting on the first entry. A hang-up (ChooseKey gives KeyHangUp) runs
// the leaveKey entry, the form's own way out, and returns HungUp. With a
// pager, its hooks read each record it steps to into `record` and save it
// from there; the enter hook is not called at entry (the caller enters its
// first record with PageEnter).
template <typename Record>
FormExit RunMenuForm(const MenuForm<Record>& form, Record& record,
                     std::type_identity_t<RecordPager<Record>>* pager = nullptr) {
  MenuRun<Record> run{form, &record, pager};
  return menu_core::Run(run);
}
