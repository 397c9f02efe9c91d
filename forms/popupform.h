#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "forms/fields.h"

// Pop-up forms: a framed box (OpenPopup), its fixed lines, and fields
// edited one after the other in their order, then "`r0" and ClosePopup.
// Without fields the same form is a help or warning box: after its lines
// the cursor goes to (waitColumn, waitRow) and one key is read.

// A line written with WriteCodes at (column, row): text, then value(record).
struct PopupLine {
  int column = 0, row = 0;
  const char* text = "";
  std::string (*value)(void* record) = nullptr;
};

enum class PopupEdit : uint8_t {
  Text,        // InputField from the text; stored cut to the field's max
  NumberText,  // InputField from FormatInt of the value; ParseNumber; StoreNumber
               // (an offer cut to the width and left as it is keeps the value)
  Custom       // InputField from initial(record); store(record, result)
};

struct PopupField {
  int column = 0, row = 0, width = 0;
  PopupEdit edit = PopupEdit::Text;
  FieldRef field = {};
  std::string (*initial)(void* record) = nullptr;                // Custom
  void (*store)(void* record, const std::string& typed) = nullptr;  // Custom
};

struct PopupForm {
  // The OpenPopup arguments.
  int left = 0, top = 0, height = 0, width = 0;
  int foreground = 10, ignored = 9, background = 1;
  const char* title = "";
  int noShadow = 0;
  std::span<const PopupLine> lines = {};
  std::span<const PopupField> fields = {};
  int fieldBackground = 1, fieldForeground = 15;
  int waitColumn = 0, waitRow = 0;  // a form without fields waits for a key here
};

// Opens the box, writes the lines, edits the fields in order (or waits for
// a key), writes "`r0" and closes the box. A hang-up ends the field being
// edited as Escape would and the later fields keep their values; the box is
// closed as always. Returns HungUp when a hang-up came, so the caller takes
// its own way out.
enum class PopupExit : uint8_t { Done, HungUp };
PopupExit RunPopupForm(const PopupForm& form, void* record);
