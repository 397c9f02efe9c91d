#pragma once
#include <cstddef>

#include "common/record_fields.h"

// GAME.DAT: one record of 2222 bytes holding the game-wide settings that the
// sysop edits here and the game reads. Reserved bytes belong to the game and
// are carried exactly as read.
#pragma pack(push, 1)
struct GameRecord {
  Byte reserved0[8];
  Int32 inactiveDays;       // days of inactivity until the game deletes a player
  Byte reserved12[150];
  PString<60> editorPath;   // the sysop's text editor, started for .REF files
  Int32 pollMilliseconds;   // milliseconds between each poll
  Int32 extraSetting;       // a setting of the game; written as default, else carried
  Byte bufferKeys;          // 1: buffer extra keystrokes
  Byte reserved232[1990];
};
#pragma pack(pop)

static_assert(sizeof(GameRecord) == 2222);
static_assert(offsetof(GameRecord, reserved0) == 0);
static_assert(offsetof(GameRecord, inactiveDays) == 8);
static_assert(offsetof(GameRecord, reserved12) == 12);
static_assert(offsetof(GameRecord, editorPath) == 162);
static_assert(offsetof(GameRecord, pollMilliseconds) == 223);
static_assert(offsetof(GameRecord, extraSetting) == 227);
static_assert(offsetof(GameRecord, bufferKeys) == 231);
static_assert(offsetof(GameRecord, reserved232) == 232);

// Reads GAME.DAT of the game directory into `game`, or creates it with the
// defaults and the creation screen when it is missing. A file shorter than one record, or
// any error of open, read or close, ends the program with the run-time
// error report.
void LoadGameRecord(GameRecord& game);
// Replaces GAME.DAT with `game` as one whole record (written beside the file
// and renamed over it, with the access retry against nodes holding it).
// A failure ends the program with the run-time error report.
void SaveGameRecord(const GameRecord& game);
// All 2222 bytes zero, then the defaults of the five named fields.
void DefaultGameRecord(GameRecord& game);

// The save when the sysop quits: GAME.DAT is read again, the four fields
// that the options editor owns are put into it from `game`, and that is
// saved and becomes `game`, so that what the game changed meanwhile
// survives. When the file cannot be read whole any more, `game` is saved as
// it is.
void SaveGameRecordAtQuit(GameRecord& game);
