#pragma once

#include "forms/menuform.h"
#include "players/items.h"

// The item editor of V2CFG's main menu: the 99 items of the table one at a
// time, saved to ITEMS.DAT when it is left.
void EditItems(ItemTableRecord& table);
// What one run of the editor works on: the item it stands on, copied from
// the table when it is entered and back when it is left, and the table.
struct ItemEdit {
  ItemRecord item{};
  ItemTableRecord* table = nullptr;
};
// Its screen, on the item the editor stands on (table.items[0] at entry).
extern const MenuForm<ItemEdit> ItemForm;

// Writes the readable item list of the table, ITEMS.TXT in the current
// directory (one line per item whose name has two characters or more), and
// shows it.
void WriteItemList(const ItemTableRecord& table);
