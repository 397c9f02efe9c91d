// Presenting the cells on the terminal: a frame before every key wait and
// pause, and at most about 60 a second during long output.

#include "display/console.h"

#include <string>

#include "display/console_backend.h"
#include "platform/clock.h"
#include "platform/terminal.h"

int64_t SinceFrameStart(int64_t now) {
  if (Backend.frameStart == NotStamped) Backend.frameStart = now;
  return now - Backend.frameStart;
}

void FramePresentIfDue() {
  if (Console.backend != ConsoleBackend::Terminal) return;
  // Reading the clock for every character would cost more than the write.
  if (++Backend.writesSinceCheck < 256) return;
  Backend.writesSinceCheck = 0;
  if (SinceFrameStart(MonotonicMilliseconds()) >= FrameIntervalMs) ConsolePresent();
}

// Before every pause: the screen as it stands is seen during the wait.
void PresentBeforePause() {
  if (Console.backend == ConsoleBackend::Terminal) ConsolePresent();
  if (Console.backend == ConsoleBackend::Stream) StreamFlush();
}

void ConsolePause(int ms) {
  if (Console.backend == ConsoleBackend::Terminal) ConsolePresent();
  if (Console.backend == ConsoleBackend::Stream) StreamFlush();
  SleepMilliseconds(ms);
}

void ConsolePresent() {
  if (Console.backend != ConsoleBackend::Terminal || Backend.stopped || Backend.suspended) return;
  if (TerminalTakeResize()) {
    Backend.sent.valid = false;
    Backend.sizeKnown = false;
  }
  if (TerminalTakeRedraw()) {
    // Taken back after a stop or a child program: the screen was cleared,
    // and a sequence the decoder held belongs to what came before.
    ForgetSentFrame(Backend.sent);
    Backend.decoder = KeyDecoder{};
    Backend.decoder.charset = Backend.charset;
    Backend.sizeKnown = false;
  }
  // The size is asked at the start and after each change (SIGWINCH, or the
  // terminal taken back), not at every frame.
  if (!Backend.sizeKnown) {
    Backend.sizeKnown = TerminalGetSize(Backend.columns, Backend.rows);
    if (!Backend.sizeKnown) {
      Backend.columns = ScreenColumns;
      Backend.rows = ScreenRows;
    }
  }
  std::string& out = Backend.out;
  out.clear();
  // The widths of the control-range glyphs are asked once, before the
  // first frame, whose clear covers the probe.
  if (Backend.glyphProbe == 0 && !Backend.sent.valid &&
      Backend.output.charset == CharacterSet::Utf8) {
    out += GlyphWidthProbe();
    Backend.glyphProbe = 1;
  }
  RenderFrame(Console, Backend.output, Backend.columns, Backend.rows, Backend.sent, out);
  if (Console.bells != Backend.bellsRung) {
    out += '\a';
    Backend.bellsRung = Console.bells;
  }
  if (!out.empty()) TerminalWrite(out.data(), out.size());
  Backend.frameStart = NotStamped;
  Backend.writesSinceCheck = 0;
}

void ConsoleEndOfText() {
  if (Console.backend == ConsoleBackend::Stream) StreamFlush();
}
