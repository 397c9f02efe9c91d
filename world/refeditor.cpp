#include "world/refeditor.h"

#include "common/gamedir.h"
#include "display/chooser.h"
#include "display/console.h"
#include "display/writer.h"
#include "platform/child.h"
#include "platform/doserrors.h"
#include "platform/dosfile.h"
#include "platform/program.h"
#include "world/mapscreen.h"
#include "world/screenfiles.h"

namespace {

std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

std::string RefFileAt(const MapScreen& screen, int x, int y) {
  for (const HotSpot& h : screen.hotSpots)
    if (h.x == x && h.y == y && h.refFile.get().size() > 1) return h.refFile.get();
  return "";
}

std::vector<std::vector<std::string>> EditorCandidates(const std::string& editorPath, std::string_view visual,
                                                       std::string_view editor) {
  std::vector<std::vector<std::string>> out;
  // The stored path is one program name, spaces and all: a DOS path names
  // no program here and is simply not found.
  if (!editorPath.empty()) out.push_back({editorPath});
  for (std::string_view v : {visual, editor}) {
    std::vector<std::string> words = Words(v);
    if (!words.empty()) out.push_back(words);
  }
  return out;
}

void EditRefFile(const MapScreen& screen, int x, int y, const std::string& editorPath) {
  std::string file = RefFileAt(screen, x, y);
  // The game reads the file from its directory, in any letter case: that
  // file, by its shortest name from here (the bare name in the game directory).
  if (!file.empty()) file = ShortestFileName(ResolveName(GameFile(file)));
  int rc = DosFileNotFound;
  // One hand-over of the terminal for all the tries (RunWithTerminal's two
  // halves), so a stored path that runs nothing costs no extra redraw.
  ConsoleSuspend();
  const std::string visual = EnvironmentValue("VISUAL"), editor = EnvironmentValue("EDITOR");
  for (std::vector<std::string> words : EditorCandidates(editorPath, visual, editor)) {
    const std::string program = words.front();
    words.erase(words.begin());
    // The file is the last argument and never an option; no shell sees it.
    if (!file.empty()) words.push_back(SafeFileArgument(file));
    rc = RunChildProgram(program, words);
    if (rc != DosFileNotFound && rc != DosInsufficientMemory) break;  // it ran
  }
  ConsoleResume();
  MoveCursor(3, 24);
  if (rc == DosFileNotFound) WriteCodes("`4Error: `%Dos editor not found, check name and path.");
  if (rc == DosInsufficientMemory) WriteCodes("`4Error: `%Cannot load editor, not enough conventional memory.");
}
