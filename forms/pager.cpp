/*
 * Steps through numbered records. PageTo runs the leave hook while current still names the old
 * record, then sets current and runs the enter hook for the new one. PageBack and PageForward
 * return false, with no hook run, when there is no step to make.
 */
#include "forms/pager.h"

#include <cstdint>

void PageLeave(RecordPager& pager) {
  if (pager.leave) pager.leave(pager);
}

void PageEnter(RecordPager& pager) {
  if (pager.enter) pager.enter(pager);
}

void PageTo(RecordPager& pager, int32_t number) {
  PageLeave(pager);
  pager.current = number;
  PageEnter(pager);
}

bool PageBack(RecordPager& pager) {
  int32_t next = pager.current - 1;
  if (pager.bounds == PagerBounds::StopAtZero) {
    if (pager.current <= 0) return false;
  } else if (next < 1) {
    next = pager.count;
  }
  PageTo(pager, next);
  return true;
}

bool PageForward(RecordPager& pager) {
  // Tested before the addition, which would overflow at INT32_MAX.
  if (pager.current == INT32_MAX) return false;
  int32_t next = pager.current + 1;
  if (pager.bounds == PagerBounds::Wrap && next > pager.count) next = 1;
  PageTo(pager, next);
  return true;
}
