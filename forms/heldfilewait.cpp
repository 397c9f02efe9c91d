/*
 * Repeats the caller's attempt behind a one-line notice until WorthWaiting(rc) turns false or
 * Escape is pressed, with rc bringing in the first refusal and leaving with the latest result.
 */
#include "forms/heldfilewait.h"

#include <string>

#include "common/retry.h"
#include "display/console.h"
#include "display/keycodes.h"
#include "display/popup.h"
#include "platform/clock.h"
#include "platform/dosfile.h"
#include "text/text.h"

bool HeldFileWait(const FileAttempt& attempt, DosResult& rc) {
  const bool update = rc.why.kind == DosRefusalKind::Updating;
  const std::string rest = std::string(update ? " is being updated by another program." : " is held by another program.") +
                           "  Waiting... (Esc gives up)";
  // The whole line is shown: a name too long for the box keeps its end.
  std::string name = FileNameOfPath(rc.why.path);
  const size_t room = size_t(LineBoxWidth) - rest.size();
  // The dots take three of the room: with room 20, a 30-character name keeps its last 17.
  if (name.size() > room) name = "..." + name.substr(name.size() - (room - 3));
  OpenLineBox(name + rest);
  bool gaveUp = false;
  bool hungUp = false;
  while (WorthWaiting(rc)) {
    ConsolePresent();
    while (!hungUp && KeyPressed()) {
      const int key = ReadKey();
      if (key == 0) {
        hungUp = ReadKey() == ScanHangUp;  // else the scan code of another extended key
      } else if (key == KeyEscape) {
        gaveUp = true;
      }
    }
    // Leaves before another attempt, so rc still holds the last refusal.
    if (gaveUp) break;
    SleepMilliseconds(250);
    rc = attempt();
  }
  ClosePopup();
  ConsolePresent();
  return !gaveUp;
}
