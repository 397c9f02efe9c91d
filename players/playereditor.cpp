#include "players/playereditor.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "display/chooser.h"
#include "display/console.h"
#include "display/keycodes.h"
#include "display/writer.h"
#include "forms/menuform.h"
#include "forms/pager.h"
#include "forms/prompts.h"
#include "players/playervariables.h"
#include "text/text.h"

void ReadPlayerForEdit(int16_t n, PlayerEdit& edit) {
  ReadPlayer(n, edit.current);
  edit.asRead = edit.current;
}

bool WritePlayerIfChanged(int16_t n, PlayerEdit& edit) {
  if (std::memcmp(&edit.current, &edit.asRead, sizeof edit.current) == 0) return false;
  WritePlayerEdits(n, edit.current, edit.asRead);
  edit.asRead = edit.current;
  return true;
}

bool SearchMatches(std::string_view field, std::string_view text) {
  const std::string wanted = UpperText(StripCodes(text));
  if (wanted.empty()) return false;
  return UpperText(StripCodes(field)).find(wanted) != std::string::npos;
}

namespace {

// The accounts of TRADER.DAT: entering one reads it into the editor's
// PlayerEdit, leaving it (paging, the search, Q or a hang-up) writes it back
// when it was changed.
RecordPager<PlayerEdit> PlayerPager;

// The pager counts the accounts the editor's scan found.
std::string AccountNumberText(const PlayerEdit&) {
  return FormatCommas(PlayerPager.current) + " `2of`% " + FormatCommas(PlayerPager.count) + "`2)";
}

// The handle, then the marks of a player who is in the game now, whose
// own changes a later write of this record would overwrite. Line A stops
// short of the last column: a longer line would run onto the next row and
// push every line below off the row of its bar and its field. Every mark
// stays on the line; the handle shown is shortened to make room (the
// stored one is not touched).
std::string HandleAndMarks(const PlayerEdit& edit) {
  const PlayerRecord& p = edit.current;
  std::string marks;
  if (p.busy.get() == 1) marks += "  `2(`4busy`2)";
  if (p.battling == 1) marks += "  `2(`4battling/giving item`2)";
  if (p.onNow == 1) marks += "  `2(`4on now`2)";
  constexpr int16_t LabelWidth = 26;  // "  (A) Game Name         : "
  std::string handle = p.handle.get();
  CutToVisible(handle, int16_t(ScreenColumns - 1 - LabelWidth - int(StripCodes(marks).size())));
  return handle + marks;
}

std::string StatusText(const PlayerEdit& e) { return e.current.deleted.get() == 1 ? "`bDELETED" : "Active"; }
std::string HealthText(const PlayerEdit& e) { return e.current.dead.get() == 1 ? "`bRat Food" : "Alive"; }
std::string SexText(const PlayerEdit& e) { return e.current.sex.get() == 1 ? "Male" : "`#Female"; }

MenuFollow ItemsHeldScreen(MenuRun<PlayerEdit>& run) {
  EditItemsHeld(run.record->current, *run.record->items);
  return MenuFollow::Redraw;
}
MenuFollow ByteVariableScreen(MenuRun<PlayerEdit>& run) {
  EditByteVariables(run.record->current);
  return MenuFollow::Redraw;
}
MenuFollow LongVariableScreen(MenuRun<PlayerEdit>& run) {
  EditLongVariables(run.record->current);
  return MenuFollow::Redraw;
}

// The search by handle or BBS name. It reads every account into the
// edited record, so the current account is left first (written when it
// was changed). Ends with the account to show read into it.
MenuFollow SearchPlayer(MenuRun<PlayerEdit>& run) {
  PlayerEdit& edit = *run.record;
  PageLeave(PlayerPager, edit);
  WriteLineCodes("`c  `r1  `%SEARCHING FOR A PLAYER  `r0`\\");
  WriteCodes("  `2Search by (`0B`2)BS name or `%VALE II `2(`0H`2)andle? `2: `%");
  const uint8_t by = AskKeyLine("`\\");
  if (by == KeyHangUp) return MenuFollow::ChooseAgain;  // the chooser sees it next and leaves
  const bool byHandle = by == 'H';
  WriteCodes(byHandle ? "  `2Enter handle : `%" : "  `2Enter BBS Name : `%");
  const std::string text = AskText(30, "");
  WriteLineCodes("`\\");
  // An int counter: a 16-bit one would wrap past the last of 32,767 accounts.
  PlayerRecord& player = edit.current;
  for (int i = 1; i <= PlayerPager.count && !text.empty() && !HangUpPending(); ++i) {
    ReadPlayer(int16_t(i), player);
    if (!SearchMatches(byHandle ? player.handle.get() : player.bbsName.get(), text)) continue;
    WriteCodes("  `0" + player.handle.get() + "`2? (`2Real name `0" + player.bbsName.get() +
               "`2) [`0Y`2] : `%");
    if (AskKeyLine("", 'Y') == 'Y') {
      PlayerPager.current = i;
      PageEnter(PlayerPager, edit);
      return MenuFollow::Redraw;
    }
  }
  PageEnter(PlayerPager, edit);  // the account shown before, as stored in the file
  if (HangUpPending()) return MenuFollow::ChooseAgain;
  WriteLineCodes("  PLAYER NOT FOUND!`\\");
  MorePause();
  return MenuFollow::Redraw;
}

const MenuLine<PlayerEdit> PlayerHeading[] = {
    {"`r0`c  `r1`%VALE II PLAYER EDITOR`r0`2  Editing player (`%", AccountNumberText},
};

#define PLAYER(member) VALE_FIELD(PlayerEdit, current.member)
const MenuEntry<PlayerEdit> PlayerEntries[] = {
    // A 30-wide field over a 25-character handle: the first 25 are stored.
    {.key = 'A', .label = "  `2(`%A`2) Game Name         : `%", .show = MenuShow::Custom, .field = PLAYER(handle),
     .showValue = HandleAndMarks, .change = MenuChange::TextField, .column = 27, .width = 30},
    {.key = 'B', .label = "  `2(`%B`2) BBS Name          : `%", .show = MenuShow::Text, .field = PLAYER(bbsName),
     .change = MenuChange::TextField, .column = 27, .width = 40},
    {.key = 'C', .label = "  `2(`%C`2) Gold (in hand)    : `%", .show = MenuShow::Commas, .field = PLAYER(gold),
     .change = MenuChange::NumberText, .column = 27, .width = 14, .editFormat = NumberFormat::Commas},
    {.key = 'D', .label = "  `2(`%D`2) Experience        : `%", .show = MenuShow::Commas,
     .field = PLAYER(longVars[0]), .change = MenuChange::NumberText, .column = 27, .width = 14,
     .editFormat = NumberFormat::Commas},
    {.key = 'E', .label = "  `2(`%E`2) Items", .change = MenuChange::Action, .action = ItemsHeldScreen},
    {.key = 'F', .label = "  `2(`%F`2) Byte Variables", .change = MenuChange::Action, .action = ByteVariableScreen},
    {.key = 'G', .label = "  `2(`%G`2) Longint Variables", .change = MenuChange::Action, .action = LongVariableScreen},
    {.key = 'H', .label = "  `2(`%H`2) Players X         : `%", .show = MenuShow::Commas, .field = PLAYER(x),
     .change = MenuChange::NumberText, .column = 27, .width = 2, .editFormat = NumberFormat::Commas},
    {.key = 'I', .label = "  `2(`%I`2) Players Y         : `%", .show = MenuShow::Commas, .field = PLAYER(y),
     .change = MenuChange::NumberText, .column = 27, .width = 2, .editFormat = NumberFormat::Commas},
    {.key = 'J', .label = "  `2(`%J`2) Players Map #     : `%", .show = MenuShow::Commas, .field = PLAYER(mapNumber),
     .change = MenuChange::NumberText, .column = 27, .width = 5, .editFormat = NumberFormat::Commas},
    {.key = 'K', .label = "  `2(`%K`2) Account Status    : `%", .show = MenuShow::Custom, .field = PLAYER(deleted),
     .showValue = StatusText, .change = MenuChange::Toggle},
    {.key = 'L', .label = "  `2(`%L`2) Last played on day: `%", .show = MenuShow::Commas,
     .field = PLAYER(longVars[9]), .change = MenuChange::NumberText, .column = 27, .width = 5,
     .editFormat = NumberFormat::Commas},
    {.key = 'M', .label = "  `2(`%M`2) Health Status     : `%", .show = MenuShow::Custom, .field = PLAYER(dead),
     .showValue = HealthText, .change = MenuChange::Toggle},
    {.key = 'N', .label = "  `2(`%N`2) Sex is            : `%", .show = MenuShow::Custom, .field = PLAYER(sex),
     .showValue = SexText, .change = MenuChange::ToggleOne},
    {.key = 'O', .label = "  `2(`%O`2) Bank account      : `%", .show = MenuShow::Commas, .field = PLAYER(bank),
     .change = MenuChange::NumberText, .column = 27, .width = 14, .editFormat = NumberFormat::Commas},
    {.key = 'S', .label = "  `2(`%S`2) Search by name", .change = MenuChange::Action, .action = SearchPlayer},
    {.key = '[', .label = "  `2(`%[`2) Go back an account", .change = MenuChange::PageBack},
    {.key = ']', .label = "  `2(`%]`2) Go forward an account", .change = MenuChange::PageForward},
    {.key = 'Q', .label = "  `2(`%Q`2) Quit", .change = MenuChange::Leave},
};
#undef PLAYER


}  // namespace

const MenuForm<PlayerEdit> PlayerForm = {
    .heading = PlayerHeading,
    .entries = PlayerEntries,
    .firstRow = 4,
    .escape = MenuFollow::Redraw,
};

void EditPlayers(const ItemTableRecord& items) {
  // A missing TRADER.DAT and one without a whole record both mean that
  // nobody has played yet.
  PlayerScan scan;
  ScanPlayers(scan);
  if (scan.count < 1) {
    WriteLineCodes("`c`2  Damn it!  Come back when people are playing.");
    WriteLineCodes("");
    MorePause();
    return;
  }
  PlayerEdit edit;
  edit.items = &items;
  PlayerPager = WrapPager<PlayerEdit>(
      scan.count, [](const RecordPager<PlayerEdit>& p, PlayerEdit& e) { ReadPlayerForEdit(int16_t(p.current), e); },
      [](const RecordPager<PlayerEdit>& p, PlayerEdit& e) { WritePlayerIfChanged(int16_t(p.current), e); });
  PageEnter(PlayerPager, edit);
  RunMenuForm(PlayerForm, edit, &PlayerPager);
}
