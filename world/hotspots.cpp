/*
 * Edits a map screen's ten hot spots and its general settings through popup forms. Each form is a
 * constant table: lines that draw the current values and fields that say where and how each value
 * is typed. RunPopupForm works directly on the record it is handed, so edits land in the caller's
 * MapScreen; writing that to disk is left to the caller. A hot spot has no "in use" flag: X and Y
 * both 0 mark a free slot, and both the delete hint and the slot search rest on that.
 */
#include "world/hotspots.h"

#include <cstdint>
#include <string>

#include "forms/fields.h"
#include "forms/popupform.h"
#include "text/text.h"
#include "world/mapscreen.h"

namespace {

// A number as the hot spot form shows it: with commas, in 5 columns.
std::string Shown(int32_t v) { return FitVisible(FormatCommas(v), 5); }

constexpr PopupLine<NoRecord> TooManyLines[] = {
    {6, 5, "  `%You have already defined 10 hotspots, this is the max. "},
    {6, 7, "  `%You can DELETE hotspots by entering 0 for the X & Y."},
};

constexpr PopupForm<> TooManyForm = {
    .left = 7, .top = 4, .height = 6, .width = 63, .title = "A SLIGHT PROBLEM", .lines = TooManyLines,
    .waitColumn = 6, .waitRow = 8,
};

constexpr PopupLine<HotSpot> HotSpotLines[] = {
    {6, 5, "", [](const HotSpot& h) {
       // The text must keep its width, because the fields have fixed columns. The line starts at
       // column 6, "  X: " takes 5 columns, so X stands at 11; its 5 columns and " Y: " put Y at
       // 20, as in HotSpotFields.
       return "  `%X: " + Shown(h.x) + " Y: " + Shown(h.y) + " `0<- Set these two to 0 to delete hotspot";
     }},
    {6, 6, "  `0If the parms below are set to anything but 0, this hot spot will warp"},
    {6, 7, "", [](const HotSpot& h) {
       return "  `%Map #: " + Shown(h.warpMap.get()) + "  `%X: " + Shown(h.warpX) + " Y: " + Shown(h.warpY);
     }},
    {6, 8, "  `0If the above are 0's, the hotspot will run the .ref file below."},
    {6, 9, "", [](const HotSpot& h) {
       // Both names are fitted to 15 columns though their fields take 12, which keeps the second
       // at column 52 whatever the length of the first (27 + 15 + 10).
       return "  `%File to read from: " + FitVisible(h.refFile.get(), 15) + "Ref name: " +
              FitVisible(h.refName.get(), 15);
     }},
};

// Numbers are offered as plain digits and stored in their field's width; a
// number that does not fit is refused and the old value stays.
constexpr PopupField<HotSpot> HotSpotFields[] = {
    {11, 5, 2, PopupEdit::NumberText, VALE_FIELD(HotSpot, x)},
    {20, 5, 2, PopupEdit::NumberText, VALE_FIELD(HotSpot, y)},
    {15, 7, 4, PopupEdit::NumberText, VALE_FIELD(HotSpot, warpMap)},
    {25, 7, 2, PopupEdit::NumberText, VALE_FIELD(HotSpot, warpX)},
    {34, 7, 2, PopupEdit::NumberText, VALE_FIELD(HotSpot, warpY)},
    {27, 9, 12, PopupEdit::Text, VALE_FIELD(HotSpot, refFile)},
    {52, 9, 12, PopupEdit::Text, VALE_FIELD(HotSpot, refName)},
};

constexpr PopupForm<HotSpot> HotSpotForm = {
    .left = 7, .top = 4, .height = 10, .width = 71, .title = "Hot Spot editing", .lines = HotSpotLines,
    .fields = HotSpotFields, .fieldBackground = 5, .fieldForeground = 15,
};

// The question asks whether fighting is allowed while the record stores the opposite, so 0 shows
// as "Y". The field's setter turns it back: "y" or "Y" stores 0, anything else 1.
std::string FightingAnswer(const MapScreen& s) { return s.noFighting == 0 ? "Y" : "N"; }

constexpr PopupLine<MapScreen> InfoLines[] = {
    {6, 5, "  `2Screen Name: `%", [](const MapScreen& s) { return s.name.get(); }},
    {6, 6, "  `2Map monster/random ref file:`% ", [](const MapScreen& s) { return s.refFile.get(); }},
    {6, 7, "  `2Map monster/random ref name: `%", [](const MapScreen& s) { return s.refName.get(); }},
    {6, 8, "  `2Chances of running this ref are 1 in `%",
     [](const MapScreen& s) { return FormatCommas(s.refChance.get()); }},
    {6, 9, "  `2Is player fighting allowed on this screen? :`%", FightingAnswer},
};

constexpr PopupField<MapScreen> InfoFields[] = {
    {21, 5, 30, PopupEdit::Text, VALE_FIELD(MapScreen, name)},
    {37, 6, 12, PopupEdit::Text, VALE_FIELD(MapScreen, refFile)},
    {37, 7, 12, PopupEdit::Text, VALE_FIELD(MapScreen, refName)},
    {45, 8, 10, PopupEdit::NumberText, VALE_FIELD(MapScreen, refChance)},
    {52, 9, 1, PopupEdit::Custom, {}, FightingAnswer,
     [](MapScreen& s, const std::string& typed) { s.noFighting = UpperText(typed) == "Y" ? 0 : 1; }},
};

constexpr PopupForm<MapScreen> InfoForm = {
    .left = 7, .top = 4, .height = 10, .width = 71, .title = "General Info", .lines = InfoLines,
    .fields = InfoFields, .fieldBackground = 5, .fieldForeground = 15,
};

}  // namespace

// Returns false only when all ten slots are taken by other places; a hang-up in the form still
// gives true.
bool EditHotSpotAt(MapScreen& screen, int x, int y) {
  for (int i = 1; i <= 10; ++i) {
    const HotSpot& h = screen.hotSpots[i - 1];
    if (h.x == x && h.y == y) {
      EditHotSpot(screen, i);
      return true;
    }
  }
  // Runs only after the whole table was searched for a match. With slot 1 free and slot 2 already
  // at this place, a single pass would open slot 1 and make a duplicate.
  for (int i = 1; i <= 10; ++i) {
    HotSpot& h = screen.hotSpots[i - 1];
    if (h.x == 0 && h.y == 0) {
      // The copy is of the whole record, so a hang-up also undoes changes to the warp and ref
      // fields, and the slot counts as free again.
      const HotSpot free = h;
      h.y = Int8(y);
      h.x = Int8(x);
      // A hot spot that was never confirmed is not added.
      if (RunPopupForm(HotSpotForm, h) == PopupExit::HungUp) h = free;
      return true;
    }
  }
  RunPopupForm(TooManyForm);
  return false;
}

// The slot number i runs from 1 to 10 and is not checked here.
void EditHotSpot(MapScreen& screen, int i) { RunPopupForm(HotSpotForm, screen.hotSpots[i - 1]); }

void EditScreenInfo(MapScreen& screen) { RunPopupForm(InfoForm, screen); }
