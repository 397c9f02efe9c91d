#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "display/chooser.h"
#include "display/console.h"
#include "display/input.h"
#include "display/popup.h"
#include "display/writer.h"
#include "forms/fields.h"

// Pop-up forms: a framed box (OpenPopup), its fixed lines, and fields
// edited one after the other in their order, then "`r0" and ClosePopup,
// typed over the record they edit. Without fields the same form is a help
// or warning box (a PopupForm<> on no record): after its lines the cursor
// goes to (waitColumn, waitRow) and one key is read.

// A line written with WriteCodes at (column, row): text, then value(record).
template <typename Record>
struct PopupLine {
  int column = 0, row = 0;
  const char* text = "";
  std::string (*value)(const Record& record) = nullptr;
};

enum class PopupEdit : uint8_t {
  Text,        // InputField from the text; stored cut to the field's max
  NumberText,  // InputField from FormatInt of the value, stored by StoreOfferedNumber
               // (an offer cut to the width and left as it is keeps the value)
  Custom       // InputField from initial(record); store(record, result)
};

template <typename Record>
struct PopupField {
  int column = 0, row = 0, width = 0;
  PopupEdit edit = PopupEdit::Text;
  Field<Record> field = {};
  std::string (*initial)(const Record& record) = nullptr;             // Custom
  void (*store)(Record& record, const std::string& typed) = nullptr;  // Custom
};

template <typename Record = NoRecord>
struct PopupForm {
  // The OpenPopup arguments.
  int left = 0, top = 0, height = 0, width = 0;
  int foreground = 10, ignored = 9, background = 1;
  const char* title = "";
  int noShadow = 0;
  std::span<const PopupLine<Record>> lines = {};
  std::span<const PopupField<Record>> fields = {};
  int fieldBackground = 1, fieldForeground = 15;
  int waitColumn = 0, waitRow = 0;  // a form without fields waits for a key here
};

enum class PopupExit : uint8_t { Done, HungUp };

// The untyped steps under RunPopupForm.
namespace popup_core {
// A Text or NumberText field on the record.
void EditField(PopupEdit edit, FieldRef field, int column, int row, int width, int background, int foreground,
               void* record);
}  // namespace popup_core

// Opens the box, writes the lines, edits the fields in order (or waits for
// a key), writes "`r0" and closes the box. A hang-up ends the field being
// edited as Escape would and the later fields keep their values; the box is
// closed as always. Returns HungUp when a hang-up came, so the caller takes
// its own way out.
template <typename Record>
PopupExit RunPopupForm(const PopupForm<Record>& form, Record& record) {
  OpenPopup(form.left, form.top, form.height, form.width, form.foreground, form.ignored, form.background,
            form.title, form.noShadow);
  for (const PopupLine<Record>& line : form.lines) {
    MoveCursor(int8_t(line.column), int8_t(line.row));
    WriteCodes(line.value ? line.text + line.value(record) : std::string(line.text));
  }
  if (form.fields.empty()) {
    MoveCursor(int8_t(form.waitColumn), int8_t(form.waitRow));
    // The whole key is taken, so an arrow pressed to close the box does not
    // leave its scan code to be read as a command by the editor beneath.
    ReadKeyPair();
  } else {
    for (const PopupField<Record>& f : form.fields) {
      if (f.edit == PopupEdit::Custom) {
        const std::string typed = InputField(f.column, f.row, f.width, form.fieldBackground, form.fieldForeground,
                                             f.initial ? f.initial(record) : std::string());
        if (f.store) f.store(record, typed);
      } else {
        popup_core::EditField(f.edit, f.field, f.column, f.row, f.width, form.fieldBackground, form.fieldForeground,
                              &record);
      }
      if (HangUpPending()) break;  // the later fields keep their values
    }
  }
  WriteCodes("`r0");
  ClosePopup();
  return HangUpPending() ? PopupExit::HungUp : PopupExit::Done;
}

// A box on no record: a help or warning box.
inline PopupExit RunPopupForm(const PopupForm<NoRecord>& form) {
  NoRecord none;
  return RunPopupForm(form, none);
}
