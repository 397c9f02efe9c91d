/*
 * Turns a record's field into the text a menu shows, and edits that field for the typed menu
 * templates. Both functions get the record as a void pointer, so it must point to the record type
 * the FieldRef was made for. FieldShown only reads, while ChangeField loads the old value, asks
 * for a new one where input is needed and stores it, leaving the redraw to its caller.
 */
#include "forms/menuform.h"

#include "display/input.h"
#include "text/text.h"

namespace menu_core {

std::string FieldShown(MenuShow show, MenuChange change, int width, FieldRef field, const void* record) {
  switch (show) {
    case MenuShow::Nothing:
    case MenuShow::Custom: return std::string();
    case MenuShow::Text: {
      // A value longer than its field's box shows as the box would.
      std::string text = field_bytes::LoadText(record, field);
      // Beside any change but TextField the text stays whole, whatever the width.
      if (change == MenuChange::TextField && width > 0) CutToVisible(text, int16_t(width));
      return text;
    }
    case MenuShow::Int: return FormatNumber(field_bytes::LoadNumber(record, field), NumberFormat::Int);
    case MenuShow::Commas: return FormatNumber(field_bytes::LoadNumber(record, field), NumberFormat::Commas);
    case MenuShow::YesNo: return YesNoText(field_bytes::LoadNumber(record, field) != 0);
  }
  return std::string();
}

void ChangeField(const FieldChange& c, void* record) {
  const int bg = c.background, fg = c.foreground;
  switch (c.change) {
    case MenuChange::TextField:
      // A value longer than its box scrolls in it and is kept whole.
      field_bytes::StoreText(record, c.field,
                             InputField(c.column, c.row, c.width, bg, fg, field_bytes::LoadText(record, c.field),
                                        c.field.maxLength));
      break;
    case MenuChange::NumberText: {
      const std::string offered = FormatNumber(field_bytes::LoadNumber(record, c.field), c.editFormat);
      const int width = OfferedWidth(c.width, c.column, offered);
      const std::string typed = InputField(c.column, c.row, width, bg, fg, offered);
      field_bytes::StoreOfferedNumber(record, c.field, offered, typed, width, NumberReading::Text);
      break;
    }
    case MenuChange::NumberField: {
      // The box and the store must both start from this same clamped value, as the store compares
      // typed with its text.
      const int32_t offered = field_bytes::ClampedNumber(record, c.field);
      const int width = OfferedWidth(c.width, c.column, FormatInt(offered));
      const std::string typed = InputNumberText(c.column, c.row, width, bg, fg, offered);
      field_bytes::StoreOfferedNumber(record, c.field, FormatInt(offered), typed, width, NumberReading::InputNumber);
      break;
    }
    case MenuChange::Toggle:
      // A stored 5 becomes 0 here, and 1 the next time.
      field_bytes::StoreNumber(record, c.field, field_bytes::LoadNumber(record, c.field) == 0 ? 1 : 0);
      break;
    case MenuChange::ToggleOne:
      // Here a stored 5 becomes 1, and 0 the next time.
      field_bytes::StoreNumber(record, c.field, field_bytes::LoadNumber(record, c.field) == 1 ? 0 : 1);
      break;
    // ApplyMenuEntry handles the remaining kinds itself, so they change no field here.
    default:
      break;
  }
}

}  // namespace menu_core
