#pragma once
#include <cstdint>
#include <string>

#include "display/writer.h"
#include "forms/fields.h"
#include "forms/prompts.h"

// List screens: a numbered table of a record (entries 1 to 99, chosen by a
// two-digit number) shown as the lines of the entries it lists, then the
// number of an entry to change and its new value are asked, until the
// number 0 ends it. Entry n's field is `first` moved by n - 1 elements of
// `stride` bytes; the value typed goes through the field's number store, so
// one that does not fit the field is refused and the old value stays.
// Each callback is given the record listed.
template <typename Record>
struct ListScreen {
  const char* heading;       // written with WriteLineCodes, then an empty line
  const char* numberPrompt;  // after the lines and an empty line
  int valueDigits;           // the value field's width
  Field<Record> first;
  uint32_t stride;
  bool (*listed)(const Record& record, int n);
  std::string (*line)(const Record& record, int n);
  std::string (*valuePrompt)(const Record& record, int n);
};

// Lists, asks for an entry number and its new value, until the number 0
// (an empty entry, or Enter at once). After a hang-up every prompt ends as
// Enter on its start value, so the entry prompt reads 0 and the screen
// returns to its caller, which saves.
template <typename Record>
void RunListScreen(const ListScreen<Record>& s, Record& record) {
  constexpr int LastEntry = 99;  // the most two digits can name
  for (;;) {
    WriteLineCodes(s.heading);
    WriteLineCodes("");
    for (int n = 1; n <= LastEntry; ++n)
      if (s.listed(record, n)) WriteLineCodes(s.line(record, n));
    WriteLineCodes("");
    WriteCodes(s.numberPrompt);
    const int32_t n = AskNumber(2, 0);
    if (n == 0) return;
    // Below 1 changes nothing; two characters cannot make more than 99.
    if (n >= 1 && n <= LastEntry) {
      WriteLineCodes("");
      WriteCodes(s.valuePrompt(record, n));
      Field<Record> entry = s.first;
      entry.offset += s.stride * uint32_t(n - 1);
      AskNumberInto(record, entry, s.valueDigits);
    }
  }
}
