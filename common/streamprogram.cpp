/*
 * Sets up the console for a stream program, then registers the callback that names the file
 * whenever a wait on it is announced.
 */
#include "common/streamprogram.h"

#include "common/gamedir.h"
#include "common/retry.h"
#include "display/console.h"
#include "platform/command_line.h"
#include "text/text.h"

void WriteWaitNotice(const std::string& file, bool update) {
  ConsoleLineEnd();
  ConsoleWriteText("  Waiting for " + FileNameOfPath(file) +
                   (update ? ", being updated by another program..." : ", held by another program..."));
  ConsoleLineEnd();
  ConsoleEndOfText();
}

void StartStreamProgram(bool cp437) {
  GameDir.clear();
  CommandLineConsole.cp437 = cp437;
  StartStreamConsole();
  // Registered last because the notice writes to the console started just above.
  SetWaitNotice(WriteWaitNotice);
}
