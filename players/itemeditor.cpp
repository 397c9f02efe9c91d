#include "players/itemeditor.h"

#include <cstdint>
#include <string>

#include "common/files.h"
#include "common/retry.h"
#include "common/textfile.h"
#include "display/chooser.h"
#include "display/writer.h"
#include "forms/menuform.h"
#include "forms/pager.h"
#include "platform/dosfile.h"
#include "players/items.h"
#include "text/text.h"

namespace {

constexpr char ItemListName[] = "ITEMS.TXT";

// Paging moves through the table in memory: entering an item copies it into
// the editor's ItemEdit, leaving it copies it back. Nothing is written
// until Q.
void LoadItem(const RecordPager<ItemEdit>& pager, ItemEdit& edit) { edit.item = edit.table->items[pager.current - 1]; }
void StoreItem(const RecordPager<ItemEdit>& pager, ItemEdit& edit) { edit.table->items[pager.current - 1] = edit.item; }
RecordPager<ItemEdit> ItemPager;

std::string ItemNumberText(const ItemEdit&) {
  return FormatCommas(ItemPager.current) + " `2of`% " + FormatCommas(ItemCount) + "`2) `2";
}

std::string BreaksText(const ItemEdit& edit) {
  const int16_t breaks = edit.item.breakChance.get();
  return breaks == 0 ? std::string("Never breaks.") : FormatCommas(breaks);
}

// The list and the save are of the table with the item being edited in it.
MenuFollow ShowItemList(MenuRun<ItemEdit>& run) {
  StoreItem(ItemPager, *run.record);
  WriteItemList(*run.record->table);
  return MenuFollow::Redraw;
}

MenuFollow SaveAndLeave(MenuRun<ItemEdit>& run) {
  StoreItem(ItemPager, *run.record);
  SaveItemTable(*run.record->table);
  return MenuFollow::Leave;
}

const MenuLine<ItemEdit> ItemHeading[] = {
    {"`r0`c  `r1`%VALE II ITEM EDITOR`r0`2  editing item (`%", ItemNumberText},
};

#define ITEM(member) VALE_FIELD(ItemEdit, item.member)
const MenuEntry<ItemEdit> ItemEntries[] = {
    {.key = 'A', .label = "  `2(`%A`2) Name of the item  : `%", .show = MenuShow::Text, .field = ITEM(name),
     .change = MenuChange::TextField, .column = 27, .width = 30},
    {.key = 'B', .label = "  `2(`%B`2) Action string     : `%", .show = MenuShow::Text, .field = ITEM(actionText),
     .change = MenuChange::TextField, .column = 27, .width = 40},
    {.key = 'C', .label = "  `2(`%C`2) Used as armour?   : `%", .show = MenuShow::YesNo, .field = ITEM(isArmour),
     .change = MenuChange::Toggle},
    {.key = 'D', .label = "  `2(`%D`2) Used as weapon?   : `%", .show = MenuShow::YesNo, .field = ITEM(isWeapon),
     .change = MenuChange::Toggle},
    {.key = 'E', .label = "  `2(`%E`2) Can be sold?      : `%", .show = MenuShow::YesNo, .field = ITEM(canSell),
     .change = MenuChange::Toggle},
    {.key = 'F', .label = "  `2(`%F`2) Ref, If \"Usable\"? : `%", .show = MenuShow::Text, .field = ITEM(refName),
     .change = MenuChange::TextField, .column = 27, .width = 12},
    // A 40-wide field over a 30-character text: the first 30 are stored.
    {.key = 'G', .label = "  `2(`%G`2) Use string        : `%", .show = MenuShow::Text, .field = ITEM(useText),
     .change = MenuChange::TextField, .column = 27, .width = 40},
    {.key = 'H', .label = "  `2(`%H`2) Gold value        : `%", .show = MenuShow::Commas, .field = ITEM(goldValue),
     .change = MenuChange::NumberText, .column = 27, .width = 10},
    {.key = 'I', .label = "  `2(`%I`2) Used only once?   : `%", .show = MenuShow::YesNo, .field = ITEM(usedOnce),
     .change = MenuChange::Toggle},
    {.key = 'J', .label = "  `2(`%J`2) Breaks 1 out of   : `%", .show = MenuShow::Custom, .field = ITEM(breakChance),
     .showValue = BreaksText, .change = MenuChange::NumberText, .column = 27, .width = 4},
    {.key = 'K', .label = "  `2(`%K`2) Description       : `%", .show = MenuShow::Text, .field = ITEM(description),
     .change = MenuChange::TextField, .column = 27, .width = 30},
    {.key = 'L', .label = "  `2(`%L`2) Weapon Strength   : `%", .show = MenuShow::Commas,
     .field = ITEM(weaponStrength), .change = MenuChange::NumberText, .column = 27, .width = 4},
    {.key = 'M', .label = "  `2(`%M`2) Armour Defence    : `%", .show = MenuShow::Commas,
     .field = ITEM(armourDefence), .change = MenuChange::NumberText, .column = 27, .width = 4},
    {.key = 'N', .label = "  `2(`%N`2) Quest item?       : `%", .show = MenuShow::YesNo, .field = ITEM(questItem),
     .change = MenuChange::Toggle},
    {.key = '*', .label = "  `2(`%*`2) Show all items.", .change = MenuChange::Action, .action = ShowItemList},
    {.key = '[', .label = "  `2(`%[`2) Go back an account", .change = MenuChange::PageBack},
    {.key = ']', .label = "  `2(`%]`2) Go forward an account", .change = MenuChange::PageForward},
    {.key = 'Q', .label = "  `2(`%Q`2) Quit", .change = MenuChange::Action, .action = SaveAndLeave},
};
#undef ITEM


}  // namespace

const MenuForm<ItemEdit> ItemForm = {
    .heading = ItemHeading,
    .entries = ItemEntries,
    .firstRow = 4,
    .footer = "`%",
    .escape = MenuFollow::Redraw,
};

void WriteItemList(const ItemTableRecord& table) {
  WriteCodes("`r0`c  `2Create item list and saving as ITEMS.TXT...");
  std::string list;
  for (int i = 1; i <= ItemCount; ++i) {
    const ItemRecord& it = table.items[i - 1];
    const std::string name = it.name.get();
    if (name.size() < 2) continue;
    list += "  #" + FormatCommas(i) + " " + name + "  (cost: " + FormatCommas(it.goldValue.get()) + ")\r\n";
  }
  // The new list is written beside the old one and renamed over it, so a
  // crash or a full disk leaves the old list whole. A list of no items is
  // no file. A node holding the list is waited for with the access retry
  // only: the sysop's edits of the table are still to be saved.
  DosResult rc;
  if (list.empty()) {
    DeleteIfExists(ItemListName);
  } else {
    rc = AccessRetry([&] { return DosReplaceFile(ItemListName, list.data(), list.size()); });
  }
  WriteLineCodes("");
  if (rc != 0) {
    WriteLineCodes("  `4ITEMS.TXT could not be written: error " + FormatInt(rc.code) + ", " +
                   DosErrorText(int16_t(rc.code)) + ".");
    WriteLineCodes("  `4The list on disk is unchanged.");
  }
  WriteLineCodes("");
  ShowTextFile(ItemListName, true);
  MorePause();
}

void EditItems(ItemTableRecord& table) {
  ItemEdit edit;
  edit.table = &table;
  ItemPager = WrapPager<ItemEdit>(ItemCount, LoadItem, StoreItem);
  PageEnter(ItemPager, edit);
  RunMenuForm(ItemForm, edit, &ItemPager);
}
