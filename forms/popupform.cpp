#include "forms/popupform.h"

#include "display/chooser.h"
#include "display/console.h"
#include "display/input.h"
#include "display/keycodes.h"
#include "display/popup.h"
#include "display/writer.h"
#include "text/text.h"

namespace popup_core {

void Open(int left, int top, int height, int width, int foreground, int ignored, int background,
          const char* title, int noShadow) {
  OpenPopup(left, top, height, width, foreground, ignored, background, title, noShadow);
}

void WriteLine(int column, int row, const std::string& text) {
  MoveCursor(int8_t(column), int8_t(row));
  WriteCodes(text);
}

void WaitForKey(int column, int row) {
  MoveCursor(int8_t(column), int8_t(row));
  // The whole key is taken, so an arrow pressed to close the box does not
  // leave its scan code to be read as a command by the editor beneath.
  ReadKeyPair();
}

std::string InputAt(int column, int row, int width, int background, int foreground, const std::string& initial) {
  return InputField(column, row, width, background, foreground, initial);
}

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
    case PopupEdit::Custom:
      break;
  }
}

PopupExit Close() {
  WriteCodes("`r0");
  ClosePopup();
  return HangUpPending() ? PopupExit::HungUp : PopupExit::Done;
}

}  // namespace popup_core
