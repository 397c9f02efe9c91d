#include "forms/popupform.h"

#include "text/text.h"
#include "display/chooser.h"
#include "display/console.h"
#include "display/input.h"
#include "display/keycodes.h"
#include "display/popup.h"
#include "display/writer.h"

namespace {

void EditField(const PopupForm& form, const PopupField& f, void* record) {
  const int bg = form.fieldBackground, fg = form.fieldForeground;
  switch (f.edit) {
    case PopupEdit::Text:
      StoreText(record, f.field,
                InputField(f.column, f.row, f.width, bg, fg, LoadText(record, f.field), f.field.maxLength));
      break;
    case PopupEdit::NumberText: {
      const std::string offered = FormatNumber(LoadNumber(record, f.field), NumberFormat::Int);
      const std::string typed = InputField(f.column, f.row, f.width, bg, fg, offered);
      // Left as offered, a number longer than the field keeps its value
      // instead of becoming its first digits.
      if (LeftAsOfferedCut(offered, typed, size_t(f.width))) break;
      if (typed != offered && NumberTextFits(f.field, typed)) StoreNumberText(record, f.field, typed);
      break;
    }
    case PopupEdit::Custom: {
      std::string typed = InputField(f.column, f.row, f.width, bg, fg,
                                     f.initial ? f.initial(record) : std::string());
      if (f.store) f.store(record, typed);
      break;
    }
  }
}

}  // namespace

PopupExit RunPopupForm(const PopupForm& form, void* record) {
  OpenPopup(form.left, form.top, form.height, form.width, form.foreground, form.ignored,
            form.background, form.title, form.noShadow);
  for (const PopupLine& line : form.lines) {
    MoveCursor(int8_t(line.column), int8_t(line.row));
    WriteCodes(line.value ? line.text + line.value(record) : std::string(line.text));
  }
  if (form.fields.empty()) {
    MoveCursor(int8_t(form.waitColumn), int8_t(form.waitRow));
    // The whole key is taken, so an arrow pressed to close the box does not
    // leave its scan code to be read as a command by the editor beneath.
    ReadKeyPair();
  } else {
    for (const PopupField& field : form.fields) {
      EditField(form, field, record);
      if (HangUpPending()) break;  // the later fields keep their values
    }
  }
  WriteCodes("`r0");
  ClosePopup();
  return HangUpPending() ? PopupExit::HungUp : PopupExit::Done;
}
