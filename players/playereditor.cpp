#include "players/playereditor.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "text/text.h"
#include "display/chooser.h"
#include "display/console.h"
#include "display/input.h"
#include "display/keycodes.h"
#include "display/writer.h"
#include "players/playervariables.h"

PlayerRecord PlayerAsRead{};

void ReadPlayerForEdit(int16_t n) {
  ReadPlayer(n);
  PlayerAsRead = CurrentPlayer;
}

bool WritePlayerIfChanged(int16_t n) {
  if (std::memcmp(&CurrentPlayer, &PlayerAsRead, sizeof CurrentPlayer) == 0) return false;
  WritePlayer(n);
  PlayerAsRead = CurrentPlayer;
  return true;
}

bool SearchMatches(std::string_view field, std::string_view text) {
  const std::string wanted = UpperText(StripCodes(text));
  if (wanted.empty()) return false;
  return UpperText(StripCodes(field)).find(wanted) != std::string::npos;
}

namespace {

// One key of a prompt; a key without a character reads its scan code too,
// so none is left waiting. `hungUp` tells of a dropped connection.
uint8_t ReadPromptKey(bool& hungUp) {
  const int ch = ReadKey();
  hungUp = false;
  if (ch == 0) hungUp = ReadKey() == ScanHangUp;
  return uint8_t(ch);
}

void EchoKeyLine(uint8_t key, std::string_view after) {
  WriteLineCodes(std::string(1, char(UpperText(std::string(1, char(key)))[0])) + std::string(after));
}

// A number typed as text is kept only when it fits its field; otherwise
// the old value stays.
bool ParseInto(const std::string& typed, int32_t low, int32_t high, int32_t& value) {
  const int32_t v = ParseNumber(typed);
  if (v < low || v > high) return false;
  value = v;
  return true;
}

void EditNumber32(Int32& field, int row) {
  int32_t v = field.get();
  if (ParseInto(InputField(27, row, 14, 1, 15, FormatCommas(v)), INT32_MIN, INT32_MAX, v)) field.set(v);
}

void EditNumber16(Int16& field, int row, int width) {
  int32_t v = field.get();
  if (ParseInto(InputField(27, row, width, 1, 15, FormatCommas(v)), INT16_MIN, INT16_MAX, v)) field.set(int16_t(v));
}

void DrawPlayerScreen(int16_t current) {
  const PlayerRecord& p = CurrentPlayer;
  WriteLineCodes("`r0`c  `r1`%VALE II PLAYER EDITOR`r0`2  Editing player (`%" + FormatCommas(current) + " `2of`% " +
                 FormatCommas(PlayerCount) + "`2)");
  WriteCodes("  `2(`%A`2) Game Name         : `%" + p.handle.get());
  if (p.busy.get() == 1) WriteCodes("  `2(`4busy`2)");
  if (p.battling == 1) WriteCodes("  `2(`4battling/giving item`2)");
  if (p.onNow == 1) WriteCodes("  `2(`4on now`2)");
  WriteLineCodes("");
  WriteLineCodes("  `2(`%B`2) BBS Name          : `%" + p.bbsName.get());
  WriteLineCodes("  `2(`%C`2) Gold (in hand)    : `%" + FormatCommas(p.gold.get()));
  WriteLineCodes("  `2(`%D`2) Experience        : `%" + FormatCommas(p.longVars[0].get()));
  WriteLineCodes("  `2(`%E`2) Items");
  WriteLineCodes("  `2(`%F`2) Byte Variables");
  WriteLineCodes("  `2(`%G`2) Longint Variables");
  WriteLineCodes("  `2(`%H`2) Players X         : `%" + FormatCommas(p.x.get()));
  WriteLineCodes("  `2(`%I`2) Players Y         : `%" + FormatCommas(p.y.get()));
  WriteLineCodes("  `2(`%J`2) Players Map #     : `%" + FormatCommas(p.mapNumber.get()));
  WriteLineCodes("  `2(`%K`2) Account Status    : `%" + std::string(p.deleted.get() == 1 ? "`bDELETED" : "Active"));
  WriteLineCodes("  `2(`%L`2) Last played on day: `%" + FormatCommas(p.longVars[9].get()));
  WriteLineCodes("  `2(`%M`2) Health Status     : `%" + std::string(p.dead.get() == 1 ? "`bRat Food" : "Alive"));
  WriteLineCodes("  `2(`%N`2) Sex is            : `%" + std::string(p.sex.get() == 1 ? "Male" : "`#Female"));
  WriteLineCodes("  `2(`%O`2) Bank account      : `%" + FormatCommas(p.bank.get()));
  WriteLineCodes("  `2(`%S`2) Search by name");
  WriteLineCodes("  `2(`%[`2) Go back an account");
  WriteLineCodes("  `2(`%]`2) Go forward an account");
  WriteLineCodes("  `2(`%Q`2) Quit");
}

// The search by handle or BBS name. The current record is written first
// when it was changed, since the search reads other records into it. Ends
// with the record to show read into CurrentPlayer.
void SearchPlayer(int16_t& current) {
  WritePlayerIfChanged(current);
  WriteLineCodes("`c  `r1  `%SEARCHING FOR A PLAYER  `r0`\\");
  WriteCodes("  `2Search by (`0B`2)BS name or `%VALE II `2(`0H`2)andle? `2: `%");
  bool hungUp = false;
  const uint8_t by = uint8_t(UpperText(std::string(1, char(ReadPromptKey(hungUp))))[0]);
  if (hungUp) return;  // the editor sees the hang-up next and leaves
  EchoKeyLine(by, "`\\");
  const bool byHandle = by == 'H';
  WriteCodes(byHandle ? "  `2Enter handle : `%" : "  `2Enter BBS Name : `%");
  const std::string text = InputField(0, 0, 30, 1, 15, "");
  WriteLineCodes("`\\");
  for (int16_t i = 1; i <= PlayerCount && !text.empty(); ++i) {
    ReadPlayer(i);
    if (!SearchMatches(byHandle ? CurrentPlayer.handle.get() : CurrentPlayer.bbsName.get(), text)) continue;
    WriteCodes("  `0" + CurrentPlayer.handle.get() + "`2? (`2Real name `0" + CurrentPlayer.bbsName.get() +
               "`2) [`0Y`2] : `%");
    const uint8_t answer = ReadPromptKey(hungUp);
    if (hungUp) break;
    EchoKeyLine(answer, "");
    if (answer == KeyEnter || answer == 'Y' || answer == 'y') {
      current = i;
      ReadPlayerForEdit(current);
      return;
    }
  }
  if (!hungUp) WriteLineCodes("  PLAYER NOT FOUND!`\\");
  ReadPlayerForEdit(current);
  if (!hungUp) MorePause();
}

}  // namespace

void EditPlayers() {
  // A missing TRADER.DAT and one without a whole record both mean that
  // nobody has played yet.
  ScanPlayers();
  if (PlayerCount < 1) {
    WriteLineCodes("`c`2  Damn it!  Come back when people are playing.");
    WriteLineCodes("");
    MorePause();
    return;
  }
  int16_t current = 1;
  ChooseKey("", 0, 0, 1);
  ReadPlayerForEdit(current);
  for (;;) {
    DrawPlayerScreen(current);
    PlayerRecord& p = CurrentPlayer;
    switch (ChooseKey("ABCDEFGHIJKLMNOS[]Q", 1, 4, 0)) {
      case 'A': p.handle.set(InputField(27, 4, 30, 1, 15, p.handle.get())); break;
      case 'B': p.bbsName.set(InputField(27, 5, 40, 1, 15, p.bbsName.get())); break;
      case 'C': EditNumber32(p.gold, 6); break;
      case 'D': EditNumber32(p.longVars[0], 7); break;
      case 'E': EditItemsHeld(); break;
      case 'F': EditByteVariables(); break;
      case 'G': EditLongVariables(); break;
      case 'H': EditNumber16(p.x, 11, 2); break;
      case 'I': EditNumber16(p.y, 12, 2); break;
      case 'J': EditNumber16(p.mapNumber, 13, 5); break;
      case 'K': p.deleted.set(p.deleted.get() == 0 ? 1 : 0); break;
      case 'L': {
        int32_t v = p.longVars[9].get();
        if (ParseInto(InputField(27, 15, 5, 1, 15, FormatCommas(v)), INT32_MIN, INT32_MAX, v)) p.longVars[9].set(v);
        break;
      }
      case 'M': p.dead.set(p.dead.get() == 0 ? 1 : 0); break;
      case 'N': p.sex.set(p.sex.get() == 1 ? 0 : 1); break;
      case 'O': EditNumber32(p.bank, 18); break;
      case 'S': SearchPlayer(current); break;
      case ']':
        WritePlayerIfChanged(current);
        current = current >= PlayerCount ? 1 : int16_t(current + 1);
        ReadPlayerForEdit(current);
        break;
      case '[':
        WritePlayerIfChanged(current);
        current = current <= 1 ? PlayerCount : int16_t(current - 1);
        ReadPlayerForEdit(current);
        break;
      case 'Q':
      case KeyHangUp:  // a dropped connection leaves as Q does, saving
        WritePlayerIfChanged(current);
        return;
      default: break;  // Escape: the screen again
    }
  }
}
