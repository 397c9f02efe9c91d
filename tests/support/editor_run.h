#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/key_script.h"
#include "tests/support/screen_text.h"

// Runs an editor on a key script in this process and keeps the screen at
// every key wait, so a test can look at the editor in the middle of its
// work.

struct EditorRun {
  // waits[k] is the screen while the editor waited for key k of the script
  // (a key without a character counts once); the last one is the wait at
  // which the script had run out, when the editor did not return.
  std::vector<ScreenShot> waits;
  bool returned = false;  // the editor returned before the script ran out
  ScreenShot end;         // the screen when it returned, or at the last wait

  // The first wait whose screen shows `text` (as ScreenShows); a test
  // that finds none fails, naming the text, and gets the last wait.
  const ScreenShot& WaitShowing(std::string_view text) const;
};

// Gives `keys` to the headless console and runs `editor`. When the script
// runs out while the editor still waits, the editor is hung up at that wait,
// as a dropped connection would end it: it leaves by its own way out (and
// saves what a hang-up saves), returned is false and end is the screen at
// that wait. The hang-up is cleared again when the editor has left. An
// editor that never leaves on it is ended by the console after its read
// limit, with the process; one whose way out ends the program (MainMenu)
// is run here in its parts (RunMainMenu, ShowQuitAndSave).
EditorRun RunEditorOnKeys(const std::function<void()>& editor, std::string_view keys);
