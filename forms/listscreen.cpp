#include "forms/listscreen.h"

#include "display/writer.h"
#include "forms/prompts.h"

namespace {

constexpr int LastEntry = 99;  // the most two digits can name

FieldRef EntryField(const ListScreen& s, int n) {
  FieldRef f = s.first;
  f.offset += s.stride * uint32_t(n - 1);
  return f;
}

}  // namespace

void RunListScreen(const ListScreen& s, void* record) {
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
      WriteCodes(s.valuePrompt(n));
      AskNumberInto(record, EntryField(s, n), s.valueDigits);
    }
  }
}
