#pragma once
#include <cstdint>
#include <span>
#include <string>

// Pick lists: a screen of numbered lines under a heading, one of which the
// sysop picks with the chooser. The heading is written line by line (after
// ResetAnsiState) and line i of the list on the row after it, as
// keyOpen + key + keyClose + text; the chooser's bar stands on the list's
// rows. Texts are the editor's own, word for word.

struct PickLine {
  char key = 0;       // upper-case letter or digit
  std::string text;
};

struct PickList {
  std::span<const char* const> heading = {};
  const char* keyOpen = "";   // before each line's key ("  `2(`0")
  const char* keyClose = "";  // after it ("`2) `0")
  int8_t barAtStart = 1;      // the bar's position when the list is shown
  int8_t barAfter = 0;        // the position the bar is put back to afterwards
                              // (0 leaves it where the choice left it)
};

// Shows the list and waits for a choice on `bar`, the bar of the caller's
// menu run: the index of the line picked, or -1 for Escape and a hang-up
// (which the caller's menu then takes as its own). The bar starts at
// barAtStart and is put back afterwards either way.
int RunPickList(const PickList& list, std::span<const PickLine> lines, int16_t& bar);
