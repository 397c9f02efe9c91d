// The backends of the console: started once (headless, stream or terminal),
// stopped on the way out, and the terminal handed to a child program and
// back.

#include "display/console.h"

#include <string>

#include "display/backend_state.h"
#include "platform/child.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/exit.h"
#include "platform/program.h"
#include "platform/terminal.h"

namespace {

// The character set: the command line's --cp437 (set before the console
// starts) over VALE_CHARSET and the locale.
CharacterSet ConsoleCharset(CharacterSet fromLocale) {
  return CommandLineConsole.cp437 ? CharacterSet::Cp437 : fromLocale;
}

// Alternate screen, autowrap off (a cell in column 80 must never scroll),
// bracketed paste on, and Alt sent as an ESC prefix (xterm's metaSendsEscape,
// saved first and restored on the way out: a stock xterm sends Alt-3 as the
// 8-bit character B3h otherwise). Sent at start, and again whenever the
// terminal is taken back after a stop or a child program; the frame drawn
// in full that follows clears the screen in the colours it starts with.
std::string TerminalStartString(bool alternateScreen) {
  std::string start;
  if (alternateScreen) start += "\x1b[?1049h";
  start += "\x1b[?7l\x1b[?2004h\x1b[?1036s\x1b[?1036h";
  return start;
}

OutputCapabilities OutputFromTerminal(const TerminalCapabilities& caps) {
  OutputCapabilities out;
  out.colours = caps.colours >= 16  ? ColourMode::Colour16
                : caps.colours >= 8 ? ColourMode::Colour8
                                    : ColourMode::Monochrome;
  out.cursorVisibility = caps.cursorVisibility;
  out.cursorStyle = caps.cursorStyle;
  out.clearFillsAttribute = caps.backColorErase;
  out.eraseCharacters = caps.eraseCharacters;
  out.charset = ConsoleCharset(caps.charset);
  return out;
}

// The start common to every backend: blank cells, a fresh backend state.
void BeginBackend(ConsoleBackend backend) {
  Console.backend = backend;
  Console.videoMode = 3;
  ResetCells();
  Backend = BackendState{};
  Backend.started = true;
}

}  // namespace

void StartHeadlessConsole() { BeginBackend(ConsoleBackend::Headless); }

void StartStreamConsole() {
  BeginBackend(ConsoleBackend::Stream);
  TerminalCapabilities caps = ReadTerminalCapabilities(nullptr);
  Backend.charset = ConsoleCharset(caps.charset);
  Backend.decoder.charset = Backend.charset;
  if (StdoutIsTerminal()) {
    Backend.streamTerminal = true;
    Backend.streamColour = caps.colours > 0;
    Backend.streamMode = caps.colours >= 16 ? ColourMode::Colour16 : ColourMode::Colour8;
  }
  // Output to a closed pipe fails as a write instead of ending the program
  // half way through its work.
  IgnoreBrokenPipe();
  SetExitHook(StopConsole);
  SetPauseHook(PresentBeforePause);
}

void StartTerminalConsole() {
  if (!TerminalOpen()) {
    // No terminal at all: work as a stream, with keys from standard input.
    StartStreamConsole();
    return;
  }
  BeginBackend(ConsoleBackend::Terminal);
  TerminalCapabilities caps = ReadTerminalCapabilities(nullptr);
  Backend.output = OutputFromTerminal(caps);
  Backend.charset = Backend.output.charset;
  Backend.decoder.charset = Backend.charset;
  Console.videoMode = Backend.output.colours == ColourMode::Monochrome ? 7 : 3;

  Backend.alternateScreen = caps.alternateScreen;
  // The way back is known before the terminal leaves its normal screen, so
  // a signal at any moment restores it.
  std::string restore = "\x1b[0m\x1b[?1036r\x1b[?2004l\x1b[?7h";
  if (caps.cursorStyle) restore += "\x1b[0 q";
  restore += "\x1b[?25h";
  if (caps.alternateScreen) restore += "\x1b[?1049l";
  TerminalSetRestoreString(restore);
  TerminalSetStartString(TerminalStartString(caps.alternateScreen));
  SetExitHook(StopConsole);
  SetPauseHook(PresentBeforePause);
  TerminalStart();
  Backend.frameStart = NotStamped;
}

std::string TerminalRefusal() {
  TerminalCapabilities caps = ReadTerminalCapabilities(nullptr);
  if (caps.cursorAddress) return std::string();
  return "the terminal type TERM=" + EnvironmentValue("TERM") +
         " cannot move the cursor; a full-screen terminal (such as xterm) is needed";
}

void StopConsole() {
  if (!Backend.started || Backend.stopped) return;
  ConsolePresent();  // the last frame, before presenting stops
  Backend.stopped = true;
  switch (Console.backend) {
    case ConsoleBackend::Headless:
      break;
    case ConsoleBackend::Stream:
      if (Backend.streamColour && Backend.streamAttr != -1) StreamOut("\x1b[0m");
      // A program that ends in the middle of a line ("Working...") ends the
      // line on a terminal, so that an error report starts on a line of its own.
      if (Backend.streamTerminal && Console.cursorX != 1) StreamOut("\n");
      StreamFlush();
      break;
    case ConsoleBackend::Terminal: {
      CollectGlyphProbeAnswer();
      std::string lines = ScreenAsLines(Console, &Backend.output.colours, Backend.charset);
      if (!Backend.alternateScreen) {
        // The screen stays as drawn (a terminal without an alternate
        // screen, like the Linux console): the shell goes on below its last
        // used row.
        int last = 0;
        for (char c : lines) last += c == '\n';
        std::string move = "\x1b[" + std::to_string(last < 1 ? 1 : last) + ";1H";
        TerminalWrite(move.data(), move.size());
        TerminalClose();
        if (last > 0) StreamWrite("\n", 1);
        StreamFlush();
        break;
      }
      TerminalClose();
      // The alternate screen is gone now; what the program showed last is
      // printed again so the closing lines stay readable.
      StreamWrite(lines.data(), lines.size());
      StreamFlush();
      break;
    }
  }
}

void ConsoleSuspend() {
  if (Console.backend != ConsoleBackend::Terminal || Backend.stopped || Backend.suspended) return;
  ConsolePresent();
  CollectGlyphProbeAnswer();
  TerminalSuspend();
  Backend.suspended = true;
}

void ConsoleResume() {
  if (Console.backend != ConsoleBackend::Terminal || Backend.stopped || !Backend.suspended) return;
  Backend.suspended = false;
  TerminalResume();
  ConsolePresent();
}

int RunWithTerminal(const std::string& program, const std::vector<std::string>& args) {
  ConsoleSuspend();
  int rc = RunChildProgram(program, args);
  ConsoleResume();
  return rc;
}
