/*
 * Checks how a record edited on screen is combined with the copy now on disk, which another
 * program may have changed since it was read. MergeEdits decides value by value in memory, with
 * the fields as units and the bytes outside them one at a time; WriteMergedRecordAt does the same
 * inside an open file and hands back the merged record.
 */
#include "common/record_merge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/support/game_dir_test.h"

namespace {

using Rec = std::vector<uint8_t>;

// A record of 12 bytes: a 4-byte number at 0, two 2-byte values at 4, and
// bytes 8..11 outside any field.
constexpr MergeField Fields[] = {{0, 4}, {4, 2, 2}};

TEST(MergeEdits, TakesWholeValuesTheEditorChangedAndKeepsTheRest) {
  const Rec asRead = {1, 0, 0, 0, 7, 0, 8, 0, 9, 9, 9, 9};
  struct Case {
    const char* name;
    Rec edited, onDisk, want;
  } cases[] = {
      {"nothing edited: the disk stands", asRead, {2, 0, 0, 0, 7, 1, 8, 0, 9, 3, 9, 9},
       {2, 0, 0, 0, 7, 1, 8, 0, 9, 3, 9, 9}},
      // Both changed the number, in different bytes: the editor's value
      // whole, never a mix.
      {"one number, both changed", {1, 1, 0, 0, 7, 0, 8, 0, 9, 9, 9, 9}, {5, 0, 0, 0, 7, 0, 8, 0, 9, 9, 9, 9},
       {1, 1, 0, 0, 7, 0, 8, 0, 9, 9, 9, 9}},
      {"one array value each", {1, 0, 0, 0, 7, 0, 8, 2, 9, 9, 9, 9}, {1, 0, 0, 0, 3, 0, 8, 0, 9, 9, 9, 9},
       {1, 0, 0, 0, 3, 0, 8, 2, 9, 9, 9, 9}},
      {"bytes outside fields one by one", {1, 0, 0, 0, 7, 0, 8, 0, 0, 9, 9, 9}, {1, 0, 0, 0, 7, 0, 8, 0, 9, 4, 9, 9},
       {1, 0, 0, 0, 7, 0, 8, 0, 0, 4, 9, 9}},
  };
  for (Case& c : cases) {
    // The merge works in place: `out` starts as the disk's record and receives only what differs
    // between asRead and edited. In the array row, the editor's 8,2 joins the disk's 3,0.
    Rec out = c.onDisk;
    MergeEdits(out.data(), asRead.data(), c.edited.data(), uint32_t(out.size()), Fields);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

class RecordMergeFileTest : public GameDirTest {};

// The merge reads under the write open itself; any other open is refused.
TEST_F(RecordMergeFileTest, WritesTheMergeOverTheRecordAsItIsNow) {
  WriteBytes(Path("R.DAT"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  const Rec asRead = {0, 0, 0, 0, 5, 6, 7, 8, 9, 10, 11, 12};
  // Only byte 7 differs from asRead, so just the value at 6 is written. The leading zeros are
  // unedited, and the disk's 1,2,3,4 stays.
  const Rec edited = {0, 0, 0, 0, 5, 6, 7, 9, 9, 10, 11, 12};
  Rec merged(12);
  DosFile f;
  ASSERT_EQ(DosOpen(Path("R.DAT"), DosReadDenyWrite, f), 0);
  EXPECT_EQ(WriteMergedRecordAt(f, 2, asRead.data(), edited.data(), merged.data(), 12, Fields), DosAccessDenied);
  DosClose(f);
  ASSERT_EQ(DosOpen(Path("R.DAT"), DosWriteDenyAll, f), 0);
  EXPECT_EQ(WriteMergedRecordAt(f, 2, asRead.data(), edited.data(), merged.data(), 12, Fields), 0);
  // The file has two records, so there is no third to merge with; the failure must neither extend
  // the file nor disturb `merged`.
  EXPECT_EQ(WriteMergedRecordAt(f, 3, asRead.data(), edited.data(), merged.data(), 12, Fields), DiskReadError);
  DosClose(f);
  EXPECT_EQ(merged, (Rec{1, 2, 3, 4, 5, 6, 7, 9, 9, 10, 11, 12}));
  EXPECT_EQ(ReadBytes(Path("R.DAT")),
            (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6, 7, 9, 9, 10, 11, 12}));
}

}  // namespace
