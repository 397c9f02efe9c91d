#include "players/itemeditor.h"

#include <cstdint>
#include <string>

#include "common/files.h"
#include "text/text.h"
#include "display/chooser.h"
#include "display/input.h"
#include "display/keycodes.h"
#include "common/textfile.h"
#include "display/writer.h"
#include "players/items.h"

namespace {

constexpr char ItemListName[] = "ITEMS.TXT";

// A number typed as text is kept only when it fits its field; otherwise
// the old value stays.
bool ParseInto(const std::string& typed, int32_t low, int32_t high, int32_t& value) {
  const int32_t v = ParseNumber(typed);
  if (v < low || v > high) return false;
  value = v;
  return true;
}

void EditText16(Int16& field, int row, int width) {
  int32_t v = field.get();
  if (ParseInto(InputField(27, row, width, 1, 15, FormatInt(v)), INT16_MIN, INT16_MAX, v)) field.set(int16_t(v));
}

void Toggle(Byte& flag) { flag = flag == 0 ? 1 : 0; }

void DrawItemScreen(int current) {
  const ItemRecord& it = ItemTable.items[current - 1];
  WriteLineCodes("`r0`c  `r1`%VALE II ITEM EDITOR`r0`2  editing item (`%" + FormatCommas(current) + " `2of`% " +
                 FormatCommas(ItemCount) + "`2) `2");
  WriteLineCodes("  `2(`%A`2) Name of the item  : `%" + it.name.get());
  WriteLineCodes("  `2(`%B`2) Action string     : `%" + it.actionText.get());
  WriteLineCodes("  `2(`%C`2) Used as armour?   : `%" + YesNoText(it.isArmour != 0));
  WriteLineCodes("  `2(`%D`2) Used as weapon?   : `%" + YesNoText(it.isWeapon != 0));
  WriteLineCodes("  `2(`%E`2) Can be sold?      : `%" + YesNoText(it.canSell != 0));
  WriteLineCodes("  `2(`%F`2) Ref, If \"Usable\"? : `%" + it.refName.get());
  WriteLineCodes("  `2(`%G`2) Use string        : `%" + it.useText.get());
  WriteLineCodes("  `2(`%H`2) Gold value        : `%" + FormatCommas(it.goldValue.get()));
  WriteLineCodes("  `2(`%I`2) Used only once?   : `%" + YesNoText(it.usedOnce != 0));
  const int16_t breaks = it.breakChance.get();
  WriteLineCodes("  `2(`%J`2) Breaks 1 out of   : `%" + (breaks == 0 ? std::string("Never breaks.") : FormatCommas(breaks)));
  WriteLineCodes("  `2(`%K`2) Description       : `%" + it.description.get());
  WriteLineCodes("  `2(`%L`2) Weapon Strength   : `%" + FormatCommas(it.weaponStrength.get()));
  WriteLineCodes("  `2(`%M`2) Armour Defence    : `%" + FormatCommas(it.armourDefence.get()));
  WriteLineCodes("  `2(`%N`2) Quest item?       : `%" + YesNoText(it.questItem != 0));
  WriteLineCodes("  `2(`%*`2) Show all items.");
  WriteLineCodes("  `2(`%[`2) Go back an account");
  WriteLineCodes("  `2(`%]`2) Go forward an account");
  WriteLineCodes("  `2(`%Q`2) Quit");
  WriteCodes("`%");
}

}  // namespace

void WriteItemList() {
  WriteCodes("`r0`c  `2Create item list and saving as ITEMS.TXT...");
  DeleteIfExists(ItemListName);
  for (int i = 1; i <= ItemCount; ++i) {
    const ItemRecord& it = ItemTable.items[i - 1];
    const std::string name = it.name.get();
    if (name.size() < 2) continue;
    AppendTextLine("  #" + FormatCommas(i) + " " + name + "  (cost: " + FormatCommas(it.goldValue.get()) + ")",
                   ItemListName);
  }
  WriteLineCodes("");
  WriteLineCodes("");
  ShowTextFile(ItemListName, true);
  MorePause();
}

void EditItems() {
  int current = 1;
  ChooseKey("", 0, 0, 1);
  for (;;) {
    DrawItemScreen(current);
    ItemRecord& it = ItemTable.items[current - 1];
    const uint8_t key = ChooseKey("ABCDEFGHIJKLMN*[]Q", 1, 4, 0);
    switch (key) {
      case 'A': it.name.set(InputField(27, 4, 30, 1, 15, it.name.get())); break;
      case 'B': it.actionText.set(InputField(27, 5, 40, 1, 15, it.actionText.get())); break;
      case 'C': Toggle(it.isArmour); break;
      case 'D': Toggle(it.isWeapon); break;
      case 'E': Toggle(it.canSell); break;
      case 'F': it.refName.set(InputField(27, 9, 12, 1, 15, it.refName.get())); break;
      case 'G': it.useText.set(InputField(27, 10, 40, 1, 15, it.useText.get())); break;
      case 'H': {
        int32_t v = it.goldValue.get();
        if (ParseInto(InputField(27, 11, 10, 1, 15, FormatInt(v)), INT32_MIN, INT32_MAX, v)) it.goldValue.set(v);
        break;
      }
      case 'I': Toggle(it.usedOnce); break;
      case 'J': EditText16(it.breakChance, 13, 4); break;
      case 'K': it.description.set(InputField(27, 14, 30, 1, 15, it.description.get())); break;
      case 'L': EditText16(it.weaponStrength, 15, 4); break;
      case 'M': EditText16(it.armourDefence, 16, 4); break;
      case 'N': Toggle(it.questItem); break;
      case '*': WriteItemList(); break;
      case '[': current = current == 1 ? ItemCount : current - 1; break;
      case ']': current = current == ItemCount ? 1 : current + 1; break;
      case 'Q':
      case KeyHangUp:  // a dropped connection leaves as Q does, saving
        SaveItemTable();
        return;
      default: break;  // Escape: the screen again
    }
  }
}
