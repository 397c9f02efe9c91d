#pragma once
#include <cstdint>
#include <type_traits>

// A record pager: the number of the record being edited and the rule for
// stepping from one record to the next, typed over the record it pages
// (the record an editor owns for its run). Save-on-leave is one hook,
// called whenever the current record is left: by the back and forward
// keys, by a jump to a typed number and by the editor's own way out (its Q,
// or a hang-up). The enter hook makes the new current record the one
// edited (reads it from its file, or from a table in memory). Each hook is
// given the pager, for the number, and the record it fills or saves.

enum class PagerBounds : uint8_t {
  Wrap,       // 1..count: below 1 is count, above count is 1
  StopAtZero  // 0 and up: back at 0 does nothing, forward has no limit
};

template <typename Record>
struct RecordPager {
  using Hook = void (*)(const RecordPager& pager, Record& record);
  int32_t current = 1;
  int32_t count = 0;  // Wrap: the last record number
  PagerBounds bounds = PagerBounds::Wrap;
  Hook enter = nullptr;  // current is the new record: read it into the record
  Hook leave = nullptr;  // current is about to be left: save the record
};

// A pager over records 1..count that wraps, starting at record 1.
template <typename Record>
RecordPager<Record> WrapPager(int32_t count, typename RecordPager<Record>::Hook enter = nullptr,
                              typename RecordPager<Record>::Hook leave = nullptr) {
  RecordPager<Record> pager;
  pager.count = count;
  pager.enter = enter;
  pager.leave = leave;
  return pager;
}

// Calls the leave hook of the current record (the editor's way out).
template <typename Record>
void PageLeave(RecordPager<Record>& pager, std::type_identity_t<Record>& record) {
  if (pager.leave) pager.leave(pager, record);
}
// Calls the enter hook of the current record (entering the editor, or
// reading the current record again).
template <typename Record>
void PageEnter(RecordPager<Record>& pager, std::type_identity_t<Record>& record) {
  if (pager.enter) pager.enter(pager, record);
}
// Leave hook, current := number, enter hook (any number the caller allows).
template <typename Record>
void PageTo(RecordPager<Record>& pager, std::type_identity_t<Record>& record, int32_t number) {
  PageLeave(pager, record);
  pager.current = number;
  PageEnter(pager, record);
}

// Each returns false, having done nothing, when the bounds rule forbids the
// step (back at 0 under StopAtZero, or past the largest 32-bit number).
// Otherwise: leave hook, step, enter hook.
template <typename Record>
bool PageBack(RecordPager<Record>& pager, std::type_identity_t<Record>& record) {
  int32_t next = pager.current - 1;
  if (pager.bounds == PagerBounds::StopAtZero) {
    if (pager.current <= 0) return false;
  } else if (next < 1) {
    next = pager.count;
  }
  PageTo(pager, record, next);
  return true;
}
template <typename Record>
bool PageForward(RecordPager<Record>& pager, std::type_identity_t<Record>& record) {
  if (pager.current == INT32_MAX) return false;
  int32_t next = pager.current + 1;
  if (pager.bounds == PagerBounds::Wrap && next > pager.count) next = 1;
  PageTo(pager, record, next);
  return true;
}
