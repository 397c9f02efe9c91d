#pragma once
#include <string_view>

// Framed pop-up boxes over the current screen; each OpenPopup saves the
// rectangle under it, ClosePopup restores the most recent one.
void OpenPopup(int left, int top, int height, int width, int foreground, int ignored,
               int background, std::string_view title, int noShadow);
void ClosePopup();
void ClearPopupStack();  // used by SetScreenBase
int PopupDepth();
