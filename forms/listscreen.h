#pragma once
#include <cstdint>
#include <string>

#include "forms/fields.h"

// List screens: a numbered table of a record (entries 1 to 99, chosen by a
// two-digit number) shown as the lines of the entries it lists, then the
// number of an entry to change and its new value are asked, until the
// number 0 ends it. Entry n's field is `first` moved by n - 1 elements of
// `stride` bytes; the value typed goes through the field's number store, so
// one that does not fit the field is refused and the old value stays.
struct ListScreen {
  const char* heading;       // written with WriteLineCodes, then an empty line
  const char* numberPrompt;  // after the lines and an empty line
  int valueDigits;           // the value field's width
  FieldRef first;
  uint32_t stride;
  bool (*listed)(const void* record, int n);
  std::string (*line)(const void* record, int n);
  std::string (*valuePrompt)(int n);
};

// Lists, asks for an entry number and its new value, until the number 0
// (an empty entry, or Enter at once). After a hang-up every prompt ends as
// Enter on its start value, so the entry prompt reads 0 and the screen
// returns to its caller, which saves.
void RunListScreen(const ListScreen& screen, void* record);
