#include "players/gamereset.h"

#include <cstdint>

#include "common/files.h"
#include "common/gamedir.h"
#include "display/chooser.h"
#include "display/console.h"
#include "display/writer.h"
#include "forms/prompts.h"
#include "platform/dosfile.h"
#include "text/text.h"

std::vector<std::string> ResetFileNames() {
  std::vector<std::string> names = {"TRADER.DAT", "BAR.TXT", "LOGNOW.TXT", "LOGOLD.TXT", "TIME.DAT", "UPDATE.TMP"};
  for (int i = 1; i <= 20; ++i) {
    names.push_back("CASTLE" + FormatInt(i) + ".DAT");
    names.push_back("TRES" + FormatInt(i) + ".DAT");
  }
  names.push_back("CASTLE4A.DAT");
  for (int i = 1; i <= 200; ++i) names.push_back("BOUNTY." + FormatInt(i));
  return names;
}

void ResetGame() {
  WriteLineCodes("`c  `%Resetting VALE II: Far Reach");
  WriteLineCodes("`0-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-");
  WriteLineCodes("  `2This option will COMPLETELY restart the game by deleting");
  WriteLineCodes("  the TRADER.DAT file, daily happenings, etc.");
  WriteLineCodes("");
  CursorOn();
  WriteCodes("  `2Do it? [`!N`2] : `%");
  // The key is read whole (a key without a character leaves no scan code
  // for the menu that follows). Enter, Escape, a hang-up and every other
  // key mean no.
  if (AskKeyLine() != 'Y') return;

  WriteLineCodes("");
  WriteLineCodes("");
  SetForeground(15);
  WriteLineCodes("  **STANDBY, NOW RESETTING GAME**");
  const std::vector<std::string> names = ResetFileNames();
  for (const std::string& name : names) DeleteIfExists(GameFile(name));

  // A file that could not be deleted (held open by a node, or in a
  // directory that cannot be written) leaves the game not reset; the sysop
  // is told which ones, instead of a bare "All finished!".
  std::vector<std::string> lines;  // the names left, several to a line
  for (const std::string& name : names) {
    if (!DosNameExists(GameFile(name))) continue;
    if (lines.empty() || lines.back().size() + 1 + name.size() > 76) {
      lines.push_back("  ");
    }
    lines.back() += " " + name;
  }
  if (!lines.empty()) {
    WriteLineCodes("");
    WriteLineCodes("  `4These files could not be deleted, the game is not completely reset:");
    for (const std::string& line : lines) WriteLineCodes("`%" + line);
  }
  SetForeground(2);
  WriteLineCodes("");
  WriteLineCodes("  `r1`%  All finished!  `r0");
  WriteLineCodes("");
  MorePause();
}
