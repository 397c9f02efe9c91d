/*
 * Draws a heading and keyed lines and lets the chooser pick one, gathering the keys in the order
 * the lines are drawn so that bar position and line agree.
 */
#include "forms/picklist.h"

#include "display/chooser.h"
#include "display/console.h"
#include "display/writer.h"

int RunPickList(const PickList& list, std::span<const PickLine> lines, int16_t& bar) {
  ResetAnsiState();
  for (const char* line : list.heading) WriteLineCodes(line);
  // The list starts on the row the heading ends on.
  const int firstRow = Console.cursorY;
  std::string keys;
  for (const PickLine& line : lines) {
    keys += line.key;
    WriteLineCodes(list.keyOpen + std::string(1, line.key) + list.keyClose + line.text);
  }
  bar = list.barAtStart;
  const uint8_t key = ChooseKey(keys, 1, int8_t(firstRow), bar);
  int picked = -1;
  // A key of no line leaves -1; if two lines shared a key, the later would be picked.
  for (size_t i = 0; i < lines.size(); ++i)
    if (key == uint8_t(lines[i].key)) picked = int(i);
  if (list.barAfter != 0) bar = list.barAfter;
  return picked;
}
