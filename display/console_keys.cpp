// Keys of the console: the key queue, decoded from the terminal or standard
// input or given by a headless script; pastes and the hang-up event.

#include "display/console.h"

#include <cstdio>
#include <string>

#include "display/backend_state.h"
#include "display/keys.h"
#include "display/screen_output.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/terminal.h"

namespace {

constexpr int HeadlessExitCode = 86;
constexpr int KeyPollIntervalMs = 3;
// A headless program that asks this often in a row whether a key is waiting,
// with none in the script, is waiting for one that will never come.
constexpr unsigned HeadlessIdlePollLimit = 20000000;
// Every form leaves on a hang-up after reading it a few times; a loop that
// has read it this often ignores it and would spin for ever on a machine
// whose sysop has gone. (A wait that sleeps between its reads, such as one
// for a held file, takes days to get here.)
constexpr unsigned HangUpReadLimit = 1000000;

// The test hook at key waits; kept apart from the backend state so that a
// console started afresh inside a test keeps it.
KeyWaitHook WaitHook = nullptr;
void* WaitHookContext = nullptr;

void QueueDecodedBytes(const uint8_t* bytes, int count) {
  if (Backend.keyRead == Backend.keys.size()) {
    Backend.keys.clear();
    Backend.keyRead = 0;
  }
  // The clock is asked only while a sequence is open: a key that arrives
  // whole needs no time. One left open by these bytes began with them.
  KeyDecoder& decoder = Backend.decoder;
  const bool open = decoder.pendingCount > 0;
  DecodeKeyBytes(decoder, bytes, size_t(count), open ? MonotonicMilliseconds() : 0, Backend.keys);
  if (!open && decoder.pendingCount > 0) decoder.pendingSince = MonotonicMilliseconds();
  if (decoder.reportColumn != 0) {
    if (Backend.glyphProbe == 1) {
      Backend.output.controlGlyphsNarrow =
          GlyphProbeSaysNarrow(decoder.reportRow, decoder.reportColumn);
      Backend.glyphProbe = 2;
    }
    decoder.reportRow = decoder.reportColumn = 0;
  }
}

bool KeyWaiting() { return Backend.keyRead < Backend.keys.size(); }

// Steps over the marks of a paste, and over the pasted keys themselves
// unless the reader takes pasted text: a paste never reaches a reader that
// waits for a command key. Only the first half of a key can be a mark.
void SkipPasteMarks() {
  while (KeyWaiting() && !Backend.scanNext) {
    const std::string& keys = Backend.keys;
    const size_t i = Backend.keyRead;
    if (keys[i] == 0 && i + 1 < keys.size() &&
        (uint8_t(keys[i + 1]) == ScanPasteStart || uint8_t(keys[i + 1]) == ScanPasteEnd)) {
      Backend.pasting = uint8_t(keys[i + 1]) == ScanPasteStart;
      Backend.keyRead += 2;
    } else if (Backend.pasting && !Backend.pasteTaken) {
      ++Backend.keyRead;
    } else {
      return;
    }
  }
}

// A key the reader takes is waiting.
bool KeyReady() {
  if (Backend.pasting || (KeyWaiting() && Backend.keys[Backend.keyRead] == 0)) SkipPasteMarks();
  return KeyWaiting();
}

// Terminal backend: reads what arrives within timeoutMs into the key queue.
void PollTerminal(int timeoutMs) {
  const bool open = Backend.decoder.pendingCount > 0;
  int wait = open ? KeyDecoderWaitMs(Backend.decoder, MonotonicMilliseconds()) : -1;
  if (wait >= 0 && (timeoutMs < 0 || wait < timeoutMs)) timeoutMs = wait;
  uint8_t buffer[256];
  int got = TerminalRead(buffer, int(sizeof buffer), timeoutMs);
  // The terminal has gone (the read ends before the SIGHUP comes, or none
  // comes): a hang-up, so what was edited is saved as a quit saves it.
  if (got < 0) TerminalSetHangUp();
  if (got > 0)
    QueueDecodedBytes(buffer, got);
  else if (Backend.decoder.pendingCount > 0)
    DecodeKeyTimeout(Backend.decoder, MonotonicMilliseconds(), Backend.keys);
}

}  // namespace

// Before the terminal goes to a child program or back to the shell, the
// answer to the glyph probe, if it is still out, is given a little time to
// come, so that it reaches this program and not the next reader of the
// terminal. Frames never wait for it.
constexpr int GlyphProbeAnswerWaitMs = 200;

void CollectGlyphProbeAnswer() {
  if (Backend.glyphProbe != 1) return;
  const int64_t until = MonotonicMilliseconds() + GlyphProbeAnswerWaitMs;
  for (int64_t now = MonotonicMilliseconds(); Backend.glyphProbe == 1 && now < until && !HangUpPending();
       now = MonotonicMilliseconds())
    PollTerminal(int(until - now));
  Backend.glyphProbe = 2;
}

namespace {

[[noreturn]] void HeadlessOutOfKeys() {
  std::string dump = ScreenDump();
  std::fputs("headless console: no key left in the script\n", stderr);
  std::fputs(dump.c_str(), stderr);
  Halt(HeadlessExitCode);
}

}  // namespace

bool HangUpPending() { return Backend.hangUp || TerminalHangUpPending(); }

namespace {

// One more read of the hang-up event.
void CountHangUpRead() {
  if (++Backend.hangUpReads < HangUpReadLimit) return;
  std::fputs("the program did not leave on the hang-up; ended\n", stderr);
  Halt(1);
}

}  // namespace

void SetHangUpPending() { Backend.hangUp = true; }

bool SetPasteTaken(bool taken) {
  const bool before = Backend.pasteTaken;
  Backend.pasteTaken = taken;
  return before;
}

namespace {

// Keys from standard input: no timing, so an ESC is known to be lone by
// what follows it, or by the end of the input. Out of line, off the
// terminal's key path.
void StreamReadKey() {
  int b = StdinReadByte();
  if (b < 0) {
    DecodeKeyTimeout(Backend.decoder, Backend.decoder.pendingSince + EscapeTimeoutMs,
                     Backend.keys);
    if (KeyWaiting()) return;
    StreamFlush();
    std::fputs("End of input.\n", stderr);
    Halt(1);
  }
  uint8_t byte = uint8_t(b);
  DecodeKeyBytes(Backend.decoder, &byte, 1, 0, Backend.keys);
}

}  // namespace

int ReadKey() {
  // A program waits here as it would on a terminal; the scan code half of
  // an extended key, and a pending hang-up, are no wait.
  if (Console.backend == ConsoleBackend::Headless && WaitHook && !Backend.scanNext &&
      !HangUpPending())
    WaitHook(WaitHookContext);
  for (;;) {
    if (HangUpPending()) [[unlikely]] {
      // As a key without a character: 0, then its scan code.
      CountHangUpRead();
      Backend.hangUpScanNext = !Backend.hangUpScanNext;
      return Backend.hangUpScanNext ? 0 : ScanHangUp;
    }
    if (KeyReady()) {
      // A key script gives a hang-up as its two codes; from then on it is
      // pending, as after the signal.
      if (Backend.keys[Backend.keyRead] == 0 && Backend.keyRead + 1 < Backend.keys.size() &&
          uint8_t(Backend.keys[Backend.keyRead + 1]) == ScanHangUp) {
        Backend.hangUp = true;
        continue;
      }
      // Output after a key is one frame: the frame clock starts now, so a
      // screen drawn at once is sent at the next read, not in parts.
      Backend.frameStart = NotStamped;
      Backend.idlePolls = 0;
      uint8_t key = uint8_t(Backend.keys[Backend.keyRead++]);
      Backend.scanNext = !Backend.scanNext && key == 0;
      return key;
    }
    switch (Console.backend) {
      case ConsoleBackend::Headless:
        HeadlessOutOfKeys();
      case ConsoleBackend::Stream:
        StreamReadKey();
        break;
      case ConsoleBackend::Terminal:
        ConsolePresent();
        PollTerminal(-1);
        break;
    }
  }
}

KeyPair ReadKeyPair() {
  if (HangUpPending()) {
    CountHangUpRead();
    Backend.hangUpScanNext = false;
    return KeyPair{0, ScanHangUp};
  }
  KeyPair key;
  key.ch = uint8_t(ReadKey());
  if (key.ch == 0) key.scan = uint8_t(ReadKey());
  return key;
}

bool KeyPressed() {
  if (HangUpPending() || KeyReady()) return true;
  if (Console.backend == ConsoleBackend::Headless && ++Backend.idlePolls > HeadlessIdlePollLimit)
    HeadlessOutOfKeys();
  if (Console.backend != ConsoleBackend::Terminal) return false;
  int64_t now = MonotonicMilliseconds();
  if (SinceFrameStart(now) >= FrameIntervalMs) ConsolePresent();
  if (now - Backend.lastPoll < KeyPollIntervalMs) return false;
  Backend.lastPoll = now;
  PollTerminal(0);
  return KeyReady();
}

void AddHeadlessKeys(std::string_view keys) {
  Backend.idlePolls = 0;
  if (Backend.keyRead == Backend.keys.size()) {
    Backend.keys.clear();
    Backend.keyRead = 0;
  }
  Backend.keys.append(keys);
}

void ClearHeadlessKeys() {
  Backend.keys.clear();
  Backend.keyRead = 0;
  Backend.scanNext = false;
  Backend.pasting = false;
  Backend.hangUp = false;
  Backend.hangUpScanNext = false;
  Backend.hangUpReads = 0;
}

void SetKeyWaitHook(KeyWaitHook hook, void* context) {
  WaitHook = hook;
  WaitHookContext = context;
}
