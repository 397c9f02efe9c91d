#include "world/refeditor.h"

#include <cstdlib>

#include "display/chooser.h"
#include "display/writer.h"
#include "world/mapscreen.h"

std::string RefFileAt(int x, int y) {
  for (const HotSpot& h : CurrentScreen.hotSpots)
    if (h.x == x && h.y == y && h.refFile.get().size() > 1) return h.refFile.get();
  return "";
}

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

std::vector<std::vector<std::string>> EditorCandidates(const std::string& editorPath, std::string_view visual,
                                                       std::string_view editor) {
  std::vector<std::vector<std::string>> out;
  if (!editorPath.empty()) out.push_back({editorPath});
  for (std::string_view v : {visual, editor}) {
    std::vector<std::string> words = Words(v);
    if (!words.empty()) out.push_back(words);
  }
  return out;
}

void EditRefFile(int x, int y, const std::string& editorPath) {
  (void)RefFileAt(x, y);
  (void)editorPath;
  // The child program arrives with the terminal hand-over.
  MoveCursor(3, 24);
  WriteCodes("`4Error: `%Dos editor not found, check name and path.");
}
