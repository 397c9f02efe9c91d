#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "world/mapscreen.h"

// The screen editor's e command: the sysop's text editor on the .REF file
// of the hot spot at the cursor cell.

// The .REF file of the screen's first hot spot at (x, y) whose refFile is longer than
// one character; empty when there is none.
std::string RefFileAt(const MapScreen& screen, int x, int y);

// The programs to try, in order, each as its words (program first): the
// game record's editorPath as one program name (spaces and all), then
// $VISUAL, then $EDITOR, each split into words on spaces. Empty ones are
// left out; which of them can run shows when each is started.
// visual and editor are the values of the two variables (empty when unset).
std::vector<std::vector<std::string>> EditorCandidates(const std::string& editorPath, std::string_view visual,
                                                       std::string_view editor);

// e on cell (x, y): runs the first candidate that can be started, with the
// file as its last argument: the game directory's file of that name, in the
// letter case it has there, by its shortest name from the current directory
// (a name beginning with "-" as "./" + name),
// through no shell, with the terminal handed over while it runs. When none
// can be started, the message of the last one's DOS error (2 or 8) on row 24.
void EditRefFile(const MapScreen& screen, int x, int y, const std::string& editorPath);
