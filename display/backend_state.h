#pragma once
#include <cstdint>
#include <string>

#include "display/console.h"
#include "display/keys.h"
#include "display/screen_output.h"
#include "platform/terminal.h"

// What the files of the console share beside the cells: the state of the
// backend that presents them and supplies keys. console.cpp holds it and
// presents the cells, console_backend.cpp starts and stops the backend,
// console_keys.cpp reads keys. The public interface is display/console.h.

constexpr int FrameIntervalMs = 16;  // at most about 60 frames a second
constexpr int64_t NotStamped = INT64_MIN;

// Everything the backends keep beside the cells.
struct BackendState {
  bool started = false;
  bool stopped = false;
  std::string keys;      // decoded PC key codes waiting to be read
  size_t keyRead = 0;    // index of the next one
  unsigned idlePolls = 0;  // KeyPressed answers "no" in a row (headless)
  bool scanNext = false;   // the last key read was 0: the next is its scan code
  bool pasting = false;     // the keys being read lie inside a paste
  bool pasteTaken = false;  // the reader takes pasted text (SetPasteTaken)
  // terminal
  OutputCapabilities output;
  bool alternateScreen = true;
  bool suspended = false;
  bool sizeKnown = false;  // columns and rows hold the terminal's size
  int columns = ScreenColumns, rows = ScreenRows;
  unsigned bellsRung = 0;  // Console.bells when the terminal last beeped
  KeyDecoder decoder;
  // The glyph probe: 0 not sent, 1 sent (asked once, before the first
  // frame), 2 answered or given up (a later report changes nothing).
  int glyphProbe = 0;
  // The frame clock: when the last frame went out or the last key was
  // taken. It is stamped at the first look after either (NotStamped until
  // then), so that a key whose answer is drawn at once asks no clock.
  int64_t frameStart = NotStamped;
  int64_t lastPoll = -1000;
  std::string out;  // the bytes of a frame; kept, so a frame allocates nothing
  unsigned writesSinceCheck = 0;
  // stream
  bool streamTerminal = false;  // standard output is a terminal: it may beep
  bool streamColour = false;  // SGR only on a terminal that has colours
  ColourMode streamMode = ColourMode::Colour16;
  int streamAttr = -1;
  CharacterSet charset = CharacterSet::Utf8;  // of the terminal or the stream
  // hang-up
  bool hangUp = false;          // set by a key script or SetHangUpPending
  bool hangUpScanNext = false;  // the raw read gave the 0 of the hang-up
  unsigned hangUpReads = 0;     // key reads that returned it
  SentFrame sent;  // what the terminal shows
};
extern BackendState Backend;

// Clears the cells, the window, the attribute and the cursor.
void ResetCells();

// Output of the stream backend.
void StreamOut(const char* s);
void StreamGlyph(uint8_t ch);
void StreamNewLine();

// Frames: the time since the frame clock started (stamping it at the first
// look), a frame when one is due during long output, and the frame before
// every pause.
int64_t SinceFrameStart(int64_t now);
void FramePresentIfDue();
void PresentBeforePause();

// Gives the answer to the glyph probe a little time to come (console_keys.cpp).
void CollectGlyphProbeAnswer();
