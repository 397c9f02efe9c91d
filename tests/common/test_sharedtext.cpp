/*
 * Checks reading, appending to and creating text files through a SharedText variable, against real
 * files in a temporary directory. A test binds a path with AssignShared, opens it for reading,
 * appending or creating, moves lines or characters, and closes it; the opens return 0 or a DOS
 * error number. WriteText and ReadText prepare and inspect the raw bytes around this, so line ends
 * and Ctrl-Z marks are compared exactly. Where sharing matters, a Holder keeps the same file open
 * while the test tries its own access.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/sharedtext.h"
#include "platform/clock.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

class SharedTextTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeTempDir(); }
  void TearDown() override {
    UseRealClock();
    RemoveTempDir(dir);
  }
  // Ends in "/", so file names are appended to it directly.
  std::string dir;

  // Uses EXPECT because ASSERT cannot stand in a function that returns a value. After a failed
  // open the loop still ends: SharedEof is true for a closed variable, and the list stays empty.
  std::vector<std::string> ReadAllLines(const std::string& path) {
    SharedText t;
    AssignShared(t, path);
    EXPECT_EQ(SharedOpenRead(t), 0);
    std::vector<std::string> lines;
    while (!SharedEof(t)) lines.push_back(SharedReadLine(t));
    SharedClose(t);
    return lines;
  }

  std::string AppendAndRead(const std::string& initial, const std::string& line) {
    const std::string path = dir + "LOG.TXT";
    WriteText(path, initial);
    SharedText t;
    AssignShared(t, path);
    EXPECT_EQ(SharedOpenAppend(t), 0);
    SharedWriteLine(t, line);
    // Must come before ReadText, since written text may still sit in the variable's buffer.
    SharedClose(t);
    return ReadText(path);
  }
};

TEST_F(SharedTextTest, LinesEndAtCrLfOrLoneLfAndTheTextAtCtrlZ) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"one\ntwo\n", {"one", "two"}},
      {"no final end", {"no final end"}},
      {"a\rb\r\nc", {"a\rb", "c"}},        // a lone CR is part of the line
      {"a\r\n\r\n\nb", {"a", "", "", "b"}},
      {"end\x1Ahidden\r\n", {"end"}},      // Ctrl-Z ends the text
      {"x\r\n\x1A\r\nmore", {"x"}},
      {"cr at end\r", {"cr at end\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    WriteText(dir + "T.TXT", c.bytes);
    EXPECT_EQ(ReadAllLines(dir + "T.TXT"), c.lines);
  }
}

TEST_F(SharedTextTest, LongLinesKeepTheirFirst255Characters) {
  std::string longLine;
  for (int i = 0; i < 400; ++i) longLine.push_back(char('a' + i % 26));
  WriteText(dir + "T.TXT", longLine + "\r\nnext\n" + std::string(128, 'z') + "\r\n");
  std::vector<std::string> lines = ReadAllLines(dir + "T.TXT");
  // Three lines, not four: the 145 characters beyond the first 255 are dropped and do not turn
  // into a line of their own.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], longLine.substr(0, 255));
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(lines[2], std::string(128, 'z'));

  // The length kept is the caller's; a CR LF and a lone CR each at the end
  // of a read buffer (32768 bytes) still end, or stay in, their line.
  const std::string first(32767, 'q'), second(32766, 'r');
  // Counting from 0, the first CR is byte 32767, the last of the first buffer, and its LF opens
  // the second. The r's fill bytes 32769 to 65534, so the lone CR is byte 65535, again the last of
  // a buffer, with the x in the next.
  WriteText(dir + "B.TXT", first + "\r\n" + second + "\rx\nlast line");
  {
    SharedText b;
    AssignShared(b, dir + "B.TXT");
    ASSERT_EQ(SharedOpenRead(b), 0);
    EXPECT_EQ(SharedReadLine(b, 70000), first);
    EXPECT_EQ(SharedReadLine(b, 70000), second + "\rx");
    // The limit cuts "last line" to four characters; the remainder is skipped, so the end is
    // reached at once.
    EXPECT_EQ(SharedReadLine(b, 4), "last");
    EXPECT_TRUE(SharedEof(b));
    SharedClose(b);
  }

  // Reading on at the end gives empty lines, as a text file does.
  SharedText t;
  AssignShared(t, dir + "T.TXT");
  ASSERT_EQ(SharedOpenRead(t), 0);
  for (int i = 0; i < 3; ++i) SharedReadLine(t);
  EXPECT_TRUE(SharedEof(t));
  EXPECT_EQ(SharedReadLine(t), "");
  EXPECT_EQ(SharedReadLine(t), "");
  SharedClose(t);
}

TEST_F(SharedTextTest, CharactersUpToTheFirstCtrlZ) {
  // The explicit length is needed because the text holds a NUL, at which a plain C string would
  // end.
  WriteText(dir + "A.ANS", std::string("\x1b[1mhi\r\n\0x\x1Ajunk", 14));
  SharedText t;
  AssignShared(t, dir + "A.ANS");
  ASSERT_EQ(SharedOpenRead(t), 0);
  std::string got;
  uint8_t ch;
  while (SharedReadChar(t, ch)) got.push_back(char(ch));
  EXPECT_EQ(got, std::string("\x1b[1mhi\r\n\0x", 10));
  EXPECT_FALSE(SharedReadChar(t, ch));
  SharedClose(t);
  EXPECT_FALSE(SharedReadChar(t, ch));  // closed: nothing
}

TEST_F(SharedTextTest, AppendStartsAtTheEndMark) {
  std::string text300(300, 't');
  std::string z299 = text300;
  z299[299] = '\x1A';
  std::string z260 = text300;
  z260[260] = '\x1A';
  std::string z100 = text300;
  z100[100] = '\x1A';
  struct Case {
    std::string name, initial, expected;
  } cases[] = {
      {"empty file", "", "new\r\n"},
      {"no mark", "old\r\n", "old\r\nnew\r\n"},
      {"mark at the last byte", z299, text300.substr(0, 299) + "new\r\n"},
      // The text after the mark was never visible; it is cut, not left
      // behind the new line.
      {"mark in the last block", z260, text300.substr(0, 260) + "new\r\n"},
      {"mark outside the last block", z100, z100 + "new\r\n"},
      {"mark at a block start", std::string(128, 'b') + "\x1A", std::string(128, 'b') + "new\r\n"},
      {"only a mark", "\x1A", "new\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // With the mark at 100, outside the last 128 of 300 bytes, nothing is cut and the new line
    // lands behind the mark. ReadText shows it there, while SharedReadLine would stop at the mark.
    EXPECT_EQ(AppendAndRead(c.initial, "new"), c.expected);
  }
}

TEST_F(SharedTextTest, AppendCreatesOnlyAMissingFile) {
  const std::string path = dir + "LOG.TXT";
  SharedText t;
  AssignShared(t, path);
  ASSERT_EQ(SharedOpenAppend(t), 0);
  SharedWriteLine(t, "first");
  SharedClose(t);
  EXPECT_EQ(ReadText(path), "first\r\n");

  // Held by another node: the open fails and the file keeps its lines.
  Holder other;
  ASSERT_TRUE(other.Start(path, "40"));
  ASSERT_TRUE(other.Held());
  const DosResult held = SharedOpenAppend(t);
  EXPECT_EQ(held, 5);
  // Error 5 alone does not tell a held file from other refusals, so the kind is checked too.
  EXPECT_EQ(held.why.kind, DosRefusalKind::Share);
  EXPECT_EQ(t.mode, SharedText::Mode::Closed);
  SharedWriteLine(t, "lost");  // writing to a closed variable does nothing
  SharedClose(t);
  other.Release();
  EXPECT_EQ(ReadText(path), "first\r\n");

  // A missing directory is reported, not created.
  AssignShared(t, dir + "NODIR/LOG.TXT");
  EXPECT_EQ(SharedOpenAppend(t), 3);
}

TEST_F(SharedTextTest, ReadDeniesNothingAndCreateEmpties) {
  WriteText(dir + "HERE.TXT", "x\r\n");
  SharedText t;
  AssignShared(t, dir + "MISSING.TXT");
  EXPECT_EQ(SharedOpenRead(t), 2);
  EXPECT_EQ(t.mode, SharedText::Mode::Closed);
  EXPECT_TRUE(SharedEof(t));

  AssignShared(t, dir + "HERE.TXT");
  ASSERT_EQ(SharedOpenRead(t), 0);
  // Reading lets everybody in, also a writer of another node.
  Holder other;
  ASSERT_TRUE(other.Start(dir + "HERE.TXT", "41"));
  // Checked while t is still open; closing t first would prove nothing about sharing.
  EXPECT_TRUE(other.Held());
  other.Release();
  SharedClose(t);

  ASSERT_EQ(SharedCreate(t), 0);
  SharedClose(t);
  EXPECT_EQ(ReadText(dir + "HERE.TXT"), "");
}

TEST_F(SharedTextTest, WritesGoOutThroughThe128ByteBuffer) {
  const std::string path = dir + "OUT.TXT";
  SharedText t;
  AssignShared(t, path);
  ASSERT_EQ(SharedCreate(t), 0);
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    // Lengths run 0, 7, 14 up to 294, then 1 to 43, so there are empty lines, short ones and some
    // longer than two buffers.
    std::string line(i * 7 % 300, char('A' + i % 26));
    SharedWriteLine(t, line);
    expected += line + "\r\n";
  }
  SharedWrite(t, "tail");
  expected += "tail";
  // The total of 6579 bytes is no multiple of 128, so the comparison below also covers a last,
  // partly filled buffer.
  EXPECT_LE(t.bufferPos, 128);
  SharedClose(t);
  EXPECT_EQ(ReadText(path), expected);
}

TEST_F(SharedTextTest, NamesLongerThan64CharactersAreUsedWhole) {
  std::string longName = dir + std::string(100, 'L') + ".TXT";
  std::string cut = longName.substr(0, 64);
  SharedText t;
  AssignShared(t, longName);
  ASSERT_EQ(SharedCreate(t), 0);
  SharedWriteLine(t, "ok");
  SharedClose(t);
  EXPECT_EQ(ReadText(longName), "ok\r\n");
  // Had the name been cut, the file would stand under its first 64 characters.
  EXPECT_FALSE(PathExists(cut));
}

}  // namespace
