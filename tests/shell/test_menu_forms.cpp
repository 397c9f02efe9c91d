// Every menu form of the program: each entry's line is drawn on the row
// where the chooser bar stands for that entry. Add each new menu form to
// the table.
#include <gtest/gtest.h>

#include <string>

#include "display/chooser.h"
#include "display/writer.h"
#include "forms/menuform.h"
#include "nodes/nodefile.h"
#include "nodes/nodesetup.h"
#include "players/itemeditor.h"
#include "players/items.h"
#include "players/playereditor.h"
#include "shell/gameoptions.h"
#include "shell/gamerecord.h"
#include "shell/mainmenu.h"
#include "tests/support/editor_run.h"
#include "tests/support/screen_text.h"
#include "text/text.h"

namespace {

TEST(MenuForms, EachLineIsOnItsBarsRow) {
  ConfigRecords records{};
  DefaultGameRecord(records.game);
  PlayerRecord player{};
  NodeConfig node;
  struct {
    const char* name;
    const MenuForm& form;
    void* record;
  } forms[] = {
      {"main menu", MainMenuForm, &records},
      {"game options", GameOptionsForm, &records.game},
      {"item editor", ItemForm, &records.items.items[0]},
      {"player editor", PlayerForm, &player},
      {"node setup", NodeSetupForm, &node},
  };
  for (const auto& f : forms) {
    SCOPED_TRACE(f.name);
    FreshHeadlessConsole();
    std::vector<int> rows = DrawnEntryRows(f.form, f.record);
    ASSERT_EQ(rows.size(), f.form.entries.size());
    const std::string keys = MenuKeys(f.form);
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(f.form.entries[i].label);
      EXPECT_EQ(rows[i], f.form.firstRow + int(i));
      // Where the chooser puts the bar for this entry...
      EditorRun run = RunEditorOnKeys(
          [&] { ChooseKey(keys, 1, int8_t(f.form.firstRow), int8_t(i + 1)); }, "");
      ASSERT_FALSE(run.returned);
      const ScreenShot& s = run.waits[0];
      ASSERT_EQ(s.CharAt(1, s.cursorY), 251);
      // ...stands the entry's line.
      std::string label = StripCodes(f.form.entries[i].label);
      EXPECT_EQ(s.Text(2, s.cursorY, int(label.size()) - 1), label.substr(1));
    }
  }
}

}  // namespace
