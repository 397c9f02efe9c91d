#pragma once
#include <cstdint>

// A record pager: the number of the record being edited and the rule for
// stepping from one record to the next. Save-on-leave is one hook, called
// whenever the current record is left: by the back and forward keys, by a
// jump to a typed number and by the editor's own way out (its Q, or a
// hang-up). The enter hook makes the new current record the one edited
// (reads it from its file); a form over a table in memory looks the record
// up by the current number instead (RunMenuForm with recordAt).

enum class PagerBounds : uint8_t {
  Wrap,       // 1..count: below 1 is count, above count is 1
  StopAtZero  // 0 and up: back at 0 does nothing, forward has no limit
};

struct RecordPager;
using PagerHook = void (*)(RecordPager& pager);

struct RecordPager {
  int32_t current = 1;
  int32_t count = 0;  // Wrap: the last record number
  PagerBounds bounds = PagerBounds::Wrap;
  PagerHook enter = nullptr;  // current is the new record: read it
  PagerHook leave = nullptr;  // current is about to be left: save it
};

// A pager over records 1..count that wraps, starting at record 1.
inline RecordPager WrapPager(int32_t count, PagerHook enter = nullptr, PagerHook leave = nullptr) {
  RecordPager pager;
  pager.count = count;
  pager.enter = enter;
  pager.leave = leave;
  return pager;
}

// Each returns false, having done nothing, when the bounds rule forbids the
// step (back at 0 under StopAtZero, or past the largest 32-bit number). Otherwise: leave hook, step, enter hook.
bool PageBack(RecordPager& pager);
bool PageForward(RecordPager& pager);
// Leave hook, current := number, enter hook (any number the caller allows).
void PageTo(RecordPager& pager, int32_t number);
// Calls the leave hook of the current record (the editor's way out).
void PageLeave(RecordPager& pager);
// Calls the enter hook of the current record (entering the editor, or
// reading the current record again).
void PageEnter(RecordPager& pager);
