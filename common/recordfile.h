#pragma once
#include <cstdint>
#include <string>

#include "platform/dosfile.h"

// Record access. Files of fixed-size records without a header (MAP.DAT and
// files of screens, TRADER.DAT): record n (from 1) starts at (n - 1) * size.
// Whole-file records (GAME.DAT, ITEMS.DAT, WORLD.DAT): one record, read as
// record 1, saved by replacing the file as a whole.
//
// The operations on an open handle return 0 or a DOS error (with why for a
// 5) and never end the program; a caller that must stop wraps them with its own message.

// Reads `count` records from record n on into `records`. Records that are
// not whole in the file (n below 1, past the end, cut short) are a
// DiskReadError. The position is set on every call, so a retry starts at
// record n again.
DosResult ReadRecordAt(DosFile& f, int64_t n, void* records, uint32_t size, uint32_t count = 1);
// Writes `count` records as record n on; a short write (a full disk) is a
// DiskWriteError, n below 1 a RangeCheckError.
DosResult WriteRecordAt(DosFile& f, int64_t n, const void* records, uint32_t size, uint32_t count = 1);
// Whole records in the file; a cut record at the end does not count.
DosResult CountRecords(DosFile& f, uint32_t size, int64_t& count);
// Writes the record after the last whole one (over a cut record at the
// end) and gives its number. A failed write leaves the file at its old size.
DosResult AppendRecord(DosFile& f, const void* record, uint32_t size, int64_t& n);

// Creates a file that is not there yet holding `size` bytes, so that it
// appears only whole: written beside the name, flushed, and renamed to it
// only while the name is still free. 0; 5 (refusal kind Exists) when a file
// of that name appeared meanwhile, which is left alone; or the DOS error of
// a step. On any failure nothing is left behind.
DosResult CreateWholeFile(const std::string& name, const void* data, uint32_t size);

// Opens an existing file with the open mode given, reads its first `size`
// bytes into `record` and closes it. Returns 0, the DOS error of the open,
// read or close, or DiskReadError when the file is shorter.
DosResult ReadRecordFile(const std::string& name, DosOpenMode mode, void* record, uint32_t size);

// True when something of that name is on disk (in any letter case), even
// if it cannot be opened at the moment: such a file must never be taken as
// missing and replaced by a new one.
bool RecordFilePresent(const std::string& name);

// ReadRecordFile with the access retry against a node that holds the file,
// in one open when the file can be read. False, having read nothing, when
// nothing of that name is on disk (RecordFilePresent): the caller creates
// the file. Any other failure that remains ends the program with the
// run-time error report.
bool LoadRecordFile(const std::string& name, DosOpenMode mode, void* record, uint32_t size);

// Replaces the file with the record: written beside it, flushed and renamed
// over it, so a crash or a full disk leaves the old file intact. A node
// holding the file is waited for with the access retry. Any failure (error
// 5 included, once the retry has run out) ends the program with the
// run-time error report.
void SaveRecordFile(const std::string& name, const void* record, uint32_t size);
