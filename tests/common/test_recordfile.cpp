#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/recordfile.h"
#include "tests/platform/share_holder.h"
#include "tests/support/game_dir_test.h"

namespace {

using testing_files::Holder;

// Files of 4-byte records: "AAAA" is record 1, "BBBB" record 2, ...
class RecordAccessTest : public GameDirTest {
 protected:
  // Opens a file of these bytes for reading and writing.
  DosFile Open(const std::string& bytes) {
    WriteText(dir + "R.DAT", bytes);
    DosFile f;
    EXPECT_EQ(DosOpen(dir + "R.DAT", DosReadWriteCompat, f), 0);
    return f;
  }
};

TEST_F(RecordAccessTest, ReadsOnlyWholeRecords) {
  struct Case {
    int64_t n;
    uint32_t count;
    int code;
    std::string got;
  } cases[] = {
      {1, 1, 0, "AAAA"},          {3, 1, 0, "CCCC"},      {2, 2, 0, "BBBBCCCC"},
      {0, 1, DiskReadError, ""},  {-1, 1, DiskReadError, ""},
      {4, 1, DiskReadError, ""},  // cut short: two bytes of record 4
      {5, 1, DiskReadError, ""},  // past the end
      {3, 2, DiskReadError, ""},  // the second record is cut
  };
  DosFile f = Open("AAAABBBBCCCCDD");
  for (const Case& c : cases) {
    char buf[9] = {};
    const DosResult code = ReadRecordAt(f, c.n, buf, 4, c.count);
    EXPECT_EQ(code, c.code) << c.n << " x" << c.count;
    if (c.code == 0) {
      EXPECT_EQ(std::string(buf), c.got) << c.n;
    }
  }
  int64_t count = -1;
  EXPECT_EQ(CountRecords(f, 4, count), 0);
  EXPECT_EQ(count, 3);  // the cut record does not count
  DosClose(f);
}

TEST_F(RecordAccessTest, WritesAndAppendsInPlace) {
  DosFile f = Open("AAAABBBBCC");
  EXPECT_EQ(WriteRecordAt(f, 2, "XXXX", 4), 0);
  EXPECT_EQ(WriteRecordAt(f, 0, "YYYY", 4), RangeCheckError);
  int64_t n = 0;
  // The append goes after the last whole record, over the cut one.
  EXPECT_EQ(AppendRecord(f, "ZZZZ", 4, n), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(AppendRecord(f, "WWWW", 4, n), 0);
  EXPECT_EQ(n, 4);
  DosClose(f);
  EXPECT_EQ(ReadText(dir + "R.DAT"), "AAAAXXXXZZZZWWWW");
}

TEST_F(RecordAccessTest, FailuresReturnTheirCodeAndNeverEndTheProgram) {
  WriteText(dir + "R.DAT", "AAAA");
  DosFile f;
  ASSERT_EQ(DosOpen(dir + "R.DAT", DosReadDenyNone, f), 0);
  int64_t n = 0;
  EXPECT_EQ(WriteRecordAt(f, 1, "XXXX", 4), DosAccessDenied);  // opened for reading only
  EXPECT_EQ(AppendRecord(f, "XXXX", 4, n), DosAccessDenied);
  DosClose(f);
  EXPECT_EQ(ReadText(dir + "R.DAT"), "AAAA");
  char buf[4];
  EXPECT_EQ(ReadRecordAt(f, 1, buf, 4), DosInvalidHandle);  // closed
  EXPECT_EQ(ReadRecordFile(dir + "MISSING.DAT", DosReadDenyNone, buf, 4), DosFileNotFound);
  EXPECT_EQ(ReadRecordFile(dir + "R.DAT", DosReadDenyNone, buf, 4), 0);
  char longer[5];
  EXPECT_EQ(ReadRecordFile(dir + "R.DAT", DosReadDenyNone, longer, 5), DiskReadError);
}

// The record file is opened with the mode the caller names: beside another
// program that writes it denying nothing, a read that denies nothing works,
// one that denies writing is refused as a share conflict, in either order.
TEST_F(RecordAccessTest, RecordFileOpensWithTheModeGiven) {
  WriteText(dir + "R.DAT", "AAAA");
  Holder writer;
  ASSERT_TRUE(writer.Start(dir + "R.DAT", "41"));
  char buf[4];
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(ReadRecordFile(dir + "R.DAT", DosReadDenyNone, buf, 4), 0) << round;
    const DosResult refused = ReadRecordFile(dir + "R.DAT", DosReadDenyWrite, buf, 4);
    EXPECT_EQ(refused, DosAccessDenied) << round;
    EXPECT_EQ(refused.why.kind, DosRefusalKind::Share) << round;
  }
}

}  // namespace
