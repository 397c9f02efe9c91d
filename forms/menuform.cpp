#include "forms/menuform.h"

#include <algorithm>

#include "text/text.h"
#include "display/chooser.h"
#include "display/console.h"
#include "display/input.h"
#include "display/keycodes.h"
#include "display/writer.h"

namespace {

std::string ShownValue(const MenuEntry& entry, void* record) {
  switch (entry.show) {
    case MenuShow::Nothing: return std::string();
    case MenuShow::Text: {
      // A value longer than its field's box shows as the box would.
      std::string text = LoadText(record, entry.field);
      if (entry.change == MenuChange::TextField && entry.width > 0) CutToVisible(text, int16_t(entry.width));
      return text;
    }
    case MenuShow::Int: return FormatNumber(LoadNumber(record, entry.field), NumberFormat::Int);
    case MenuShow::Commas:
      return FormatNumber(LoadNumber(record, entry.field), NumberFormat::Commas);
    case MenuShow::YesNo: return YesNoText(LoadNumber(record, entry.field) != 0);
    case MenuShow::Custom: return entry.showValue ? entry.showValue(record) : std::string();
  }
  return std::string();
}

void Draw(const MenuForm& form, void* record, std::vector<int>* rows) {
  if (form.resetAnsiBeforeDraw) ResetAnsiState();
  for (const MenuLine& line : form.heading)
    WriteLineCodes(line.value ? line.text + line.value(record) : std::string(line.text));
  for (const MenuEntry& entry : form.entries) {
    if (rows) rows->push_back(Console.cursorY);
    WriteLineCodes(entry.label + ShownValue(entry, record));
  }
  if (form.footer) WriteCodes(form.footer);
}

int EntryIndex(const MenuForm& form, uint8_t key) {
  for (size_t i = 0; i < form.entries.size(); ++i)
    if (uint8_t(form.entries[i].key) == key) return int(i);
  return -1;
}

}  // namespace

std::string MenuKeys(const MenuForm& form) {
  std::string keys;
  for (const MenuEntry& entry : form.entries) keys += entry.key;
  return keys;
}

void DrawMenuForm(const MenuForm& form, void* record) { Draw(form, record, nullptr); }

std::vector<int> DrawnEntryRows(const MenuForm& form, void* record) {
  std::vector<int> rows;
  Draw(form, record, &rows);
  return rows;
}

MenuFollow ApplyMenuEntry(const MenuForm& form, int index, void* record, RecordPager* pager) {
  const MenuEntry& e = form.entries[size_t(index)];
  const int row = form.firstRow + index;
  const int bg = form.fieldBackground, fg = form.fieldForeground;
  MenuFollow follow = e.then;
  switch (e.change) {
    case MenuChange::None:
      break;
    case MenuChange::TextField:
      // A value longer than its box scrolls in it and is kept whole.
      StoreText(record, e.field,
                InputField(e.column, row, e.width, bg, fg, LoadText(record, e.field), e.field.maxLength));
      break;
    case MenuChange::NumberText: {
      const std::string offered = FormatNumber(LoadNumber(record, e.field), e.editFormat);
      const std::string typed =
          InputField(e.column, row, OfferedWidth(e.width, e.column, offered), bg, fg, offered);
      // The value offered is kept as stored (-2,147,483,648 reads back as 0).
      if (typed != offered && NumberTextFits(e.field, typed)) StoreNumberText(record, e.field, typed);
      break;
    }
    case MenuChange::NumberField: {
      const int32_t offered = ClampedNumber(record, e.field);
      const int32_t typed =
          InputNumber(e.column, row, OfferedWidth(e.width, e.column, FormatInt(offered)), bg, fg, offered);
      // The value offered is kept as stored.
      if (typed != offered && NumberFits(e.field, typed)) StoreNumber(record, e.field, typed);
      break;
    }
    case MenuChange::Toggle:
      StoreNumber(record, e.field, LoadNumber(record, e.field) == 0 ? 1 : 0);
      break;
    case MenuChange::ToggleOne:
      StoreNumber(record, e.field, LoadNumber(record, e.field) == 1 ? 0 : 1);
      break;
    case MenuChange::Action:
      if (e.action) follow = e.action(record);
      break;
    case MenuChange::PageBack:
      // The enter hook has read the new record when the step was made.
      follow = pager && PageBack(*pager) ? MenuFollow::Redraw : MenuFollow::ChooseAgain;
      break;
    case MenuChange::PageForward:
      follow = pager && PageForward(*pager) ? MenuFollow::Redraw : MenuFollow::ChooseAgain;
      break;
    case MenuChange::Leave:
      if (pager) PageLeave(*pager);
      follow = MenuFollow::Leave;
      break;
  }
  if (e.barAfter) ChooseKey("", 0, 0, int8_t(index + 1));
  return follow;
}

FormExit RunMenuForm(const MenuForm& form, void* record, RecordPager* pager) {
  if (form.barOnFirstAtEntry) ChooseKey("", 0, 0, 1);
  const std::string keys = MenuKeys(form);
  bool draw = true;
  for (;;) {
    void* edited = pager && pager->recordAt ? pager->recordAt(pager->current) : record;
    if (draw) DrawMenuForm(form, edited);
    if (form.cursorOffWhileChoosing) CursorOff();
    uint8_t key = ChooseKey(keys, 1, int8_t(form.firstRow), 0);
    if (key == KeyHangUp) {
      // The form's own way out, the one that saves.
      int leave = EntryIndex(form, uint8_t(form.leaveKey));
      if (leave >= 0) ApplyMenuEntry(form, leave, edited, pager);
      return FormExit::HungUp;
    }
    MenuFollow follow = MenuFollow::Redraw;  // a key of no entry draws the menu again
    if (key == KeyEscape) {
      follow = form.escape;
    } else if (int index = EntryIndex(form, key); index >= 0) {
      follow = ApplyMenuEntry(form, index, edited, pager);
    }
    switch (follow) {
      case MenuFollow::Redraw:
        draw = true;
        break;
      case MenuFollow::ChooseAgain:
        draw = false;
        break;
      case MenuFollow::ReadAgain:
        if (pager)
          PageEnter(*pager);
        else if (form.read)
          form.read(edited);
        draw = true;
        break;
      case MenuFollow::Leave:
        return HangUpPending() ? FormExit::HungUp : FormExit::Left;
    }
  }
}
