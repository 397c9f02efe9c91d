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

// Each entry's line is drawn on firstRow + i, where the chooser puts the
// bar for it.
template <typename Record>
void ExpectLinesOnBarRows(const char* name, const MenuForm<Record>& form, const Record& record) {
  SCOPED_TRACE(name);
  FreshHeadlessConsole();
  std::vector<int> rows = DrawnEntryRows(form, record);
  ASSERT_EQ(rows.size(), form.entries.size());
  const std::string keys = MenuKeys(form);
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(form.entries[i].label);
    EXPECT_EQ(rows[i], form.firstRow + int(i));
    // Where the chooser puts the bar for this entry...
    int16_t bar = int16_t(i + 1);
    EditorRun run = RunEditorOnKeys([&] { ChooseKey(keys, 1, int8_t(form.firstRow), bar); }, "");
    ASSERT_FALSE(run.returned);
    const ScreenShot& s = run.waits[0];
    ASSERT_EQ(s.CharAt(1, s.cursorY), 251);
    // ...stands the entry's line.
    std::string label = StripCodes(form.entries[i].label);
    EXPECT_EQ(s.Text(2, s.cursorY, int(label.size()) - 1), label.substr(1));
  }
}

TEST(MenuForms, EachLineIsOnItsBarsRow) {
  ConfigRecords records{};
  DefaultGameRecord(records.game);
  const PlayerEdit player{};
  const ItemEdit item{records.items.items[0], &records.items};
  const NodeConfig node;
  ExpectLinesOnBarRows("main menu", MainMenuForm, records);
  ExpectLinesOnBarRows("game options", GameOptionsForm, records.game);
  ExpectLinesOnBarRows("item editor", ItemForm, item);
  ExpectLinesOnBarRows("player editor", PlayerForm, player);
  ExpectLinesOnBarRows("node setup", NodeSetupForm, node);
}

}  // namespace
