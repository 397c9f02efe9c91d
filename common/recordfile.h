#pragma once
#include <cstdint>
#include <string>

// Whole-file records of V2CFG (GAME.DAT, ITEMS.DAT): read as one record,
// saved by replacing the file as a whole.

// The DOS run-time error of a read that ends before the record does.
constexpr int DiskReadError = 100;

// Opens an existing file with the share mode in force, reads its first
// `size` bytes into `record` and closes it. Returns 0, the DOS error of the
// open, read or close, or DiskReadError when the file is shorter.
int ReadRecordFile(const std::string& name, void* record, uint32_t size);

// True when something of that name is on disk (in any letter case), even
// if it cannot be opened at the moment: such a file must never be taken as
// missing and replaced by a new one.
bool RecordFilePresent(const std::string& name);

// ReadRecordFile with the access retry against a node that holds the file;
// any failure that remains ends the program with the run-time error report.
void LoadRecordFile(const std::string& name, void* record, uint32_t size);

// Replaces the file with the record: written beside it, flushed and renamed
// over it, so a crash or a full disk leaves the old file intact. A node
// holding the file is waited for with the access retry. Any failure (error
// 5 included, once the retry has run out) ends the program with the
// run-time error report.
void SaveRecordFile(const std::string& name, const void* record, uint32_t size);
