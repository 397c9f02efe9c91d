#pragma once
#include <cstdint>
#include <string_view>

// The key chooser that drives every menu, the pause prompt, cursor moves and
// shapes.

void MoveCursor(int8_t column, int8_t row);
void SetScreenBase();  // also empties the stack of open pop-up boxes
// The bar over the lines of `keys` from (column, row): bar is its 1-based
// position, the caller's (a form run keeps its own), read at the start and
// left where the sysop moved it.
uint8_t ChooseKey(std::string_view keys, int8_t column, int8_t row, int16_t& bar);
void MorePause();
int VideoAdapterKind();
int CharCellHeight();
void CursorOff();
void CursorOn();
void CursorBlock();

// Segment of the PC video text buffer the screen mode implies (B000h in the
// monochrome mode 7, else B800h); set by SetScreenBase. The cells themselves
// are Console.cells.
extern uint16_t ScreenBufferSegment;
