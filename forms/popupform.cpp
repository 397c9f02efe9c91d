/*
 * Edits one Text or NumberText field of a pop-up box by loading its value, offering it in an input
 * field and storing what comes back.
 */
#include "forms/popupform.h"

#include "display/input.h"
#include "text/text.h"

namespace popup_core {

void EditField(PopupEdit edit, FieldRef field, int column, int row, int width, int background, int foreground,
               void* record) {
  switch (edit) {
    case PopupEdit::Text:
      field_bytes::StoreText(record, field,
                             InputField(column, row, width, background, foreground,
                                        field_bytes::LoadText(record, field), field.maxLength));
      break;
    case PopupEdit::NumberText: {
      const std::string offered = FormatNumber(field_bytes::LoadNumber(record, field), NumberFormat::Int);
      const std::string typed = InputField(column, row, width, background, foreground, offered);
      field_bytes::StoreOfferedNumber(record, field, offered, typed, width, NumberReading::Text);
      break;
    }
    // RunPopupForm serves Custom fields itself through initial and store, so nothing is asked or
    // stored here.
    case PopupEdit::Custom:
      break;
  }
}

}  // namespace popup_core
