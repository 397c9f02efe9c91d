#include "tests/support/editor_run.h"

#include <gtest/gtest.h>

#include "display/chooser.h"

namespace {

struct RunState {
  EditorRun* run;
  bool ranOut = false;
};

ScreenShot Capture() {
  ScreenShot shot;
  for (int y = 0; y < ScreenRows; ++y)
    for (int x = 0; x < ScreenColumns; ++x) shot.cells[y][x] = Console.cells[y][x];
  shot.cursorX = Console.cursorX;
  shot.cursorY = Console.cursorY;
  shot.cursorShape = Console.cursorShape;
  return shot;
}

// At every key wait: keeps the screen, and when the script has run out,
// hangs up, so the editor leaves by the way every form knows.
void OnWait(void* context) {
  auto* state = static_cast<RunState*>(context);
  state->run->waits.push_back(Capture());
  if (KeyPressed()) return;
  state->ranOut = true;
  SetHangUpPending();
}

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

bool ScreenShot::Shows(std::string_view text) const {
  std::string all;
  for (int y = 1; y <= ScreenRows; ++y) {
    std::string row;
    for (int x = 0; x < ScreenColumns; ++x) row += Cp437Glyph(cells[y - 1][x].ch);
    all += row;
  }
  return all.find(text) != std::string::npos;
}

const ScreenShot& EditorRun::WaitShowing(std::string_view text) const {
  for (const ScreenShot& shot : waits)
    if (shot.Shows(text)) return shot;
  ADD_FAILURE() << "no key wait showed \"" << text << "\" (" << waits.size() << " waits)";
  static const ScreenShot none{};
  return waits.empty() ? none : waits.back();
}

EditorRun RunEditorOnKeys(const std::function<void()>& editor, std::string_view keys) {
  EditorRun run;
  RunState state{&run};
  ClearHeadlessKeys();
  AddHeadlessKeys(keys);
  SetKeyWaitHook(OnWait, &state);
  editor();
  SetKeyWaitHook(nullptr, nullptr);
  run.returned = !state.ranOut;
  if (state.ranOut) {
    ClearHeadlessKeys();  // the hang-up ends with the run
    run.end = run.waits.back();
  } else {
    run.end = Capture();
  }
  return run;
}
