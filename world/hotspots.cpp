#include "world/hotspots.h"

#include <cstdint>
#include <string>

#include "text/text.h"
#include "display/chooser.h"
#include "display/input.h"
#include "display/popup.h"
#include "display/writer.h"
#include "world/editkeys.h"
#include "world/mapscreen.h"

namespace {

// Every field of both forms is white on magenta.
constexpr int FieldBackground = 5;
constexpr int FieldForeground = 15;

std::string Shown(int32_t v) { return FitVisible(FormatCommas(v), 5); }

void WriteAt(int column, int row, const std::string& text) {
  MoveCursor(int8_t(column), int8_t(row));
  WriteCodes(text);
}

std::string EditText(int column, int row, int width, const std::string& text) {
  return InputField(column, row, width, FieldBackground, FieldForeground, text);
}

// A number typed into a field of `width` characters and stored in a field
// of the record that holds lo..hi. A value that does not fit is refused and
// the old one stays, rather than being stored cut to its low bits.
template <typename Store>
void EditNumber(int column, int row, int width, int32_t value, int32_t lo, int32_t hi, Store store) {
  const int32_t typed = ParseNumber(EditText(column, row, width, FormatInt(value)));
  if (typed >= lo && typed <= hi) store(typed);
}

void EditInt8(int column, int row, int width, Int8& field) {
  EditNumber(column, row, width, field, INT8_MIN, INT8_MAX, [&](int32_t v) { field = Int8(v); });
}

}  // namespace

bool EditHotSpotAt(int x, int y) {
  for (int i = 1; i <= 10; ++i) {
    const HotSpot& h = CurrentScreen.hotSpots[i - 1];
    if (h.x == x && h.y == y) {
      EditHotSpot(i);
      return true;
    }
  }
  for (int i = 1; i <= 10; ++i) {
    HotSpot& h = CurrentScreen.hotSpots[i - 1];
    if (h.x == 0 && h.y == 0) {
      h.y = Int8(y);
      h.x = Int8(x);
      EditHotSpot(i);
      return true;
    }
  }
  OpenPopup(7, 4, 6, 63, 10, 9, 1, "A SLIGHT PROBLEM", 0);
  WriteAt(6, 5, "  `%You have already defined 10 hotspots, this is the max. ");
  WriteAt(6, 7, "  `%You can DELETE hotspots by entering 0 for the X & Y.");
  MoveCursor(6, 8);
  ReadWorldKey();
  WriteCodes("`r0");
  ClosePopup();
  return false;
}

void EditHotSpot(int i) {
  HotSpot& h = CurrentScreen.hotSpots[i - 1];
  OpenPopup(7, 4, 10, 71, 10, 9, 1, "Hot Spot editing", 0);
  WriteAt(6, 5, "  `%X: " + Shown(h.x) + " Y: " + Shown(h.y) + " `0<- Set these two to 0 to delete hotspot");
  WriteAt(6, 6, "  `0If the parms below are set to anything but 0, this hot spot will warp");
  WriteAt(6, 7, "  `%Map #: " + Shown(h.warpMap.get()));
  WriteCodes("  `%X: " + Shown(h.warpX) + " Y: " + Shown(h.warpY));
  WriteAt(6, 8, "  `0If the above are 0's, the hotspot will run the .ref file below.");
  WriteAt(6, 9, "  `%File to read from: " + FitVisible(h.refFile.get(), 15) + "Ref name: " +
                    FitVisible(h.refName.get(), 15));

  EditInt8(11, 5, 2, h.x);
  EditInt8(20, 5, 2, h.y);
  EditNumber(15, 7, 4, h.warpMap.get(), INT16_MIN, INT16_MAX, [&](int32_t v) { h.warpMap.set(int16_t(v)); });
  EditInt8(25, 7, 2, h.warpX);
  EditInt8(34, 7, 2, h.warpY);
  h.refFile.set(EditText(27, 9, 12, h.refFile.get()));
  h.refName.set(EditText(52, 9, 12, h.refName.get()));

  WriteCodes("`r0");
  ClosePopup();
}

void EditScreenInfo() {
  MapScreen& s = CurrentScreen;
  OpenPopup(7, 4, 10, 71, 10, 9, 1, "General Info", 0);
  const std::string answer = s.noFighting == 0 ? "Y" : "N";
  WriteAt(6, 5, "  `2Screen Name: `%" + s.name.get());
  WriteAt(6, 6, "  `2Map monster/random ref file:`% " + s.refFile.get());
  WriteAt(6, 7, "  `2Map monster/random ref name: `%" + s.refName.get());
  WriteAt(6, 8, "  `2Chances of running this ref are 1 in `%" + FormatCommas(s.refChance.get()));
  WriteAt(6, 9, "  `2Is player fighting allowed on this screen? :`%" + answer);

  s.name.set(EditText(21, 5, 30, s.name.get()));
  s.refFile.set(EditText(37, 6, 12, s.refFile.get()));
  s.refName.set(EditText(37, 7, 12, s.refName.get()));
  s.refChance.set(ParseNumber(EditText(45, 8, 10, FormatInt(s.refChance.get()))));
  s.noFighting = UpperText(EditText(52, 9, 1, answer)) == "Y" ? 0 : 1;

  WriteCodes("`r0");
  ClosePopup();
}
