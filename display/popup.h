#pragma once
#include <string_view>

// Framed pop-up boxes over the current screen; each OpenPopup saves the
// rectangle under it, ClosePopup restores the most recent one.
void OpenPopup(int left, int top, int height, int width, int foreground, int ignored,
               int background, std::string_view title, int noShadow);
void ClosePopup();
// A one-row box over row 12, centred and as wide as its text (LineBoxWidth at
// most; a longer text is cut there), white on red; ClosePopup removes it.
constexpr int LineBoxWidth = 76;
void OpenLineBox(std::string_view text);
// A line box that stays until the next key: what the sysop must know of a
// name or a number that was refused, without ending anything.
void ShowNotice(std::string_view text);
void ClearPopupStack();  // used by SetScreenBase
int PopupDepth();
