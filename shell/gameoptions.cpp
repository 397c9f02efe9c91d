/*
 * Describes the options screen as data and runs it on the caller's game record. Each entry ties a
 * key to a field of the record, the way it is shown and the way it is changed. The columns follow
 * from the labels: A's label shows 36 characters, so its input starts at column 37.
 */
#include "shell/gameoptions.h"

#include "shell/gamerecord.h"

namespace {

const MenuLine<GameRecord> Heading[] = {
    {"`r0`c  `r1`%VALE II OPTION EDITOR`r0"},
    {""},
};

// Each value starts at the column of its input field.
const MenuEntry<GameRecord> Entries[] = {
    {.key = 'A', .label = "  `2(`0A`2) Path to favorite text editor: `0", .show = MenuShow::Text,
     .field = VALE_FIELD(GameRecord, editorPath), .change = MenuChange::TextField, .column = 37,
     .width = 40},
    {.key = 'B', .label = "  `2(`0B`2) Milliseconds between each poll: `0", .show = MenuShow::Int,
     .field = VALE_FIELD(GameRecord, pollMilliseconds), .change = MenuChange::NumberField,
     .column = 39, .width = 6},
    {.key = 'D', .label = "  `2(`0D`2) Days of inactivity until deletion: `0", .show = MenuShow::Int,
     .field = VALE_FIELD(GameRecord, inactiveDays), .change = MenuChange::NumberField,
     .column = 42, .width = 6},
    {.key = 'E', .label = "  `2(`0E`2) Buffer extra keystrokes? (can make movement faster): `0",
     .show = MenuShow::YesNo, .field = VALE_FIELD(GameRecord, bufferKeys),
     .change = MenuChange::Toggle},
    {.key = 'Q', .label = "  `2(`0Q`2) Quit", .change = MenuChange::Leave},
};

}  // namespace

// SaveGameRecordAtQuit copies exactly the fields edited here into the record it rereads. An entry
// added to this form needs a matching copy there, or its edit is lost whenever that reread
// succeeds.
const MenuForm<GameRecord> GameOptionsForm{.heading = Heading, .entries = Entries, .firstRow = 5,
                               .escape = MenuFollow::Leave, .leaveKey = 'Q'};

void EditGameOptions(GameRecord& record) { RunMenuForm(GameOptionsForm, record); }
