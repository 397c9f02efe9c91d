/*
 * Lets a test drive an editor with scripted keys and look at the screen afterwards.
 * RunEditorOnKeys queues the keys and installs a wait hook; each call of the hook copies the
 * console into the run, and the hook throws once no key is left. The throw unwinds the editor back
 * to RunEditorOnKeys, and a guard object takes the hook off on both ways out.
 */
#include "tests/support/editor_run.h"

#include "display/chooser.h"

namespace {

// Thrown from the wait hook when the script has run out, to leave the
// editor at that wait without ending the test process.
struct ScriptRanOut {};

ScreenShot Capture() {
  ScreenShot shot;
  for (int y = 0; y < ScreenRows; ++y)
    for (int x = 0; x < ScreenColumns; ++x) shot.cells[y][x] = Console.cells[y][x];
  shot.cursorX = Console.cursorX;
  shot.cursorY = Console.cursorY;
  shot.cursorShape = Console.cursorShape;
  return shot;
}

void OnWait(void* context) {
  auto* run = static_cast<EditorRun*>(context);
  run->waits.push_back(Capture());
  // The shot is stored before the throw, so the wait that found no key is the last entry of waits.
  if (!KeyPressed()) throw ScriptRanOut{};
}

struct HookGuard {
  explicit HookGuard(EditorRun* run) { SetKeyWaitHook(OnWait, run); }
  ~HookGuard() { SetKeyWaitHook(nullptr, nullptr); }
};

}  // namespace

std::string ScreenShot::Row(int row) const {
  std::string text;
  for (int x = 0; x < ScreenColumns; ++x) text += Cp437Glyph(cells[row - 1][x].ch);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string ScreenShot::Text(int column, int row, int length) const {
  std::string text;
  for (int x = column; x < column + length && x <= ScreenColumns; ++x)
    text += Cp437Glyph(cells[row - 1][x - 1].ch);
  return text;
}

uint8_t ScreenShot::AttrAt(int column, int row) const { return cells[row - 1][column - 1].attr; }
uint8_t ScreenShot::CharAt(int column, int row) const { return cells[row - 1][column - 1].ch; }

EditorRun RunEditorOnKeys(const std::function<void()>& editor, std::string_view keys) {
  EditorRun run;
  // Keys left over from an earlier run would otherwise be read ahead of this script.
  ClearHeadlessKeys();
  AddHeadlessKeys(keys);
  {
    // The hook keeps a pointer to the local run, so this guard must end before the function
    // returns.
    HookGuard guard(&run);
    try {
      editor();
      run.returned = true;
    } catch (const ScriptRanOut&) {
      run.returned = false;
    }
  }
  // Without a return the hook has thrown, and it throws only after adding a shot, so back() has an
  // element.
  run.end = run.returned ? Capture() : run.waits.back();
  return run;
}
