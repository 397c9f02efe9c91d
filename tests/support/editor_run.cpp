#include "tests/support/editor_run.h"

#include <gtest/gtest.h>

namespace {

struct RunState {
  EditorRun* run;
  bool ranOut = false;
};

// At every key wait: keeps the screen, and when the script has run out,
// hangs up, so the editor leaves by the way every form knows.
void OnWait(void* context) {
  auto* state = static_cast<RunState*>(context);
  state->run->waits.push_back(ScreenNow());
  if (KeyPressed()) return;
  state->ranOut = true;
  SetHangUpPending();
}

}  // namespace

const ScreenShot& EditorRun::WaitShowing(std::string_view text) const {
  for (const ScreenShot& shot : waits)
    if (shot.ScreenShows(text)) return shot;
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
    run.end = ScreenNow();
  }
  return run;
}
