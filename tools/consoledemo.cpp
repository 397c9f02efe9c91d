// consoledemo: the terminal console on its own, for measuring and for the
// end-to-end tests of the terminal backend.
//   consoledemo menu [SLOW]   the main menu screen; q, Escape or a hang-up quits
//                             (after SLOW ms in the quit, standing for a save)
//   consoledemo flood BYTES   BYTES of text char by char through WriteCharAnsi,
//                             then the time it took as the closing line
//   consoledemo keys          shows the code of every key; Ctrl-X or a hang-up quits
//   consoledemo churn         redraws the whole screen over and over until a
//                             key or a hang-up
//   consoledemo child CMD     draws, runs "sh -c CMD" with the terminal, then the
//                             menu with the start's result (0, 2 or 8) on row 20
//   consoledemo run PROG ARG  the same with PROG run directly
//   consoledemo return        draws, then returns from main without Halt
//   consoledemo crash         draws, then dies of SIGSEGV
//   consoledemo error N       draws, then ends with the run-time error N
//   consoledemo bell          draws with three BEL characters, then the menu

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "display/chooser.h"
#include "display/console.h"
#include "display/keycodes.h"
#include "display/writer.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "platform/terminal.h"
#include "shell/mainmenu.h"

namespace {

void DrawMenu() {
  ResetAnsiState();
  ConfigRecords records{};  // the menu shows none of them
  DrawMainMenu(records);
}

void Closing(const std::string& line) {
  CursorOn();
  MoveCursor(1, 23);
  ResetAnsiState();
  WriteLineCodes(line);
  WriteLineCodes("`%");
}

int Menu(int slowQuitMs = 0, const std::string& status = "") {
  int16_t bar = 1;
  for (;;) {
    DrawMenu();
    if (!status.empty()) {
      MoveCursor(1, 20);
      WriteCodes(status);
    }
    CursorOff();
    const std::string keys = MenuKeys(MainMenuForm);
    uint8_t key = ChooseKey(keys, 1, int8_t(MainMenuForm.firstRow), bar);
    if (key == 'Q' || key == KeyEscape || key == KeyHangUp) break;
    std::string::size_type pos = keys.find(char(key));
    if (pos != std::string::npos) bar = int16_t(pos + 1);
  }
  if (slowQuitMs > 0) ConsolePause(slowQuitMs);
  Closing("  `0Saving changes.  Thanks for using this product.");
  return 0;
}

int Flood(long bytes) {
  static const char Line[] = "The quick brown fox jumps over the lazy dog \x1b[1;32m0123456789\x1b[0m.\r\n";
  int64_t start = MonotonicMilliseconds();
  for (long i = 0; i < bytes; ++i) WriteCharAnsi(uint8_t(Line[i % (sizeof Line - 1)]));
  ConsolePresent();
  int64_t took = MonotonicMilliseconds() - start;
  ConsoleClearScreen();
  Closing("  `0flood " + std::to_string(bytes) + " bytes in " + std::to_string(took) + " ms");
  return 0;
}

int Churn() {
  for (int n = 0; !KeyPressed(); ++n) {
    for (int y = 1; y <= ScreenRows; ++y)
      for (int x = 1; x <= ScreenColumns; ++x)
        ConsolePutCell(x, y, Cell{uint8_t('A' + (x + y + n) % 26), uint8_t(1 + n % 15)});
    ConsolePresent();
  }
  ConsoleClearScreen();
  Closing(HangUpPending() ? "  `0churn ended by a hang-up" : "  `0churn ended by a key");
  return 0;
}

int Keys() {
  WriteLineCodes("`c`%Press keys; Ctrl-X ends.");
  SetPasteTaken(true);  // pasted text shows as a field would take it
  for (;;) {
    int k = ReadKey();
    if (k == 24 || HangUpPending()) break;  // Ctrl-X, or the terminal has gone
    std::string text = "key ";
    text += std::to_string(k);
    if (k == 0) {
      text += ' ';
      text += std::to_string(ReadKey());
    }
    WriteLineCodes("`2" + text);
  }
  Closing("  `0done");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = argc > 1 ? argv[1] : "menu";
  StartTerminalConsole();
  if (mode == "menu") Halt(Menu(argc > 2 ? std::atoi(argv[2]) : 0));
  if (mode == "flood") Halt(Flood(argc > 2 ? std::atol(argv[2]) : 100000));
  if (mode == "keys") Halt(Keys());
  if (mode == "churn") Halt(Churn());
  DrawMenu();
  ConsolePresent();
  if ((mode == "child" || mode == "run") && argc > 2) {
    int rc = mode == "child" ? RunWithTerminal("sh", {"-c", argv[2]})
                             : RunWithTerminal(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    Halt(Menu(0, "`2started: " + std::to_string(rc)));
  }
  if (mode == "bell") {
    WriteCodes("\a\a\a");
    Halt(Menu());
  }
  if (mode == "return") return 4;
  if (mode == "crash") std::raise(SIGSEGV);
  if (mode == "error") RuntimeError(argc > 2 ? std::atoi(argv[2]) : 2);
  Halt(2);
}
