#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <type_traits>
#include <vector>

#include "common/share.h"
#include "display/console.h"
#include "platform/exit.h"
#include "platform/clock.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

// The clock and the share mode outlive a test, so both are reset here even when an ASSERT ends a
// case early.
class SharedTextTest : public ::testing::Test {
 protected:
  void SetUp() override { dir = MakeTempDir(); }
  void TearDown() override {
    UseRealClock();
    SetShareMode(ReadWriteCompat);
    RemoveTempDir(dir);
  }
  // Ends with a slash: the cases append bare file names to it.
  std::string dir;

  // Asks for the end before each read, since a read at the end gives an empty string that would
  // look like one more blank line. An empty file therefore gives no lines at all.
  std::vector<std::string> ReadAllLines(const std::string& path) {
    SharedText t;
    AssignShared(t, path);
    EXPECT_EQ(SharedOpenRead(t), 0);
    std::vector<std::string> lines;
    while (!SharedEof(t)) lines.push_back(SharedReadLine(t));
    SharedClose(t);
    return lines;
  }

  // Returns the raw bytes, so line ends and a leftover Ctrl-Z show up in the comparison. The close
  // has to come before ReadText, because text still in the buffer is not yet in the file.
  std::string AppendAndRead(const std::string& initial, const std::string& line) {
    const std::string path = dir + "LOG.TXT";
    WriteText(path, initial);
    SharedText t;
    AssignShared(t, path);
    EXPECT_EQ(SharedOpenAppend(t), 0);
    SharedWriteLine(t, line);
    SharedClose(t);
    return ReadText(path);
  }
};

// A share argument passed where an open-mode byte belongs (or the other
// way round) does not compile.
static_assert(!std::is_convertible_v<ShareArgument, DosOpenMode>);
static_assert(!std::is_convertible_v<DosOpenMode, ShareArgument>);
// The same check on the functions themselves: each is offered the other's mode type as its second
// argument.
static_assert(!std::is_invocable_v<decltype(&DosOpen), const std::string&, ShareArgument, DosFile&>);
static_assert(!std::is_invocable_v<decltype(&OpenShared), const std::string&, DosOpenMode, DosFile&>);

// The high digit of the byte is the sharing and the low digit the access: 0x11 is deny all with
// write, 0x41 deny none with write, 0x20 deny write with read.
TEST(ShareModeTest, ArgumentsSetTheModeByte) {
  struct Case {
    ShareArgument argument;
    uint8_t mode;
  } cases[] = {{ReadDenyWrite, 0x20}, {WriteDenyAll, 0x11}, {ReadWriteCompat, 0x02},
               {ReadDenyNone, 0x40},  {WriteDenyNone, 0x41}};
  for (const Case& c : cases) {
    SetShareMode(c.argument);
    EXPECT_EQ(uint8_t(FileSharing.shareMode), c.mode);
    // Tried right after a valid argument, so the mode that must survive is a different one in each
    // round.
    for (uint8_t other : {5, 7, 255}) {
      SetShareMode(ShareArgument(other));
      EXPECT_EQ(uint8_t(FileSharing.shareMode), c.mode) << int(other);  // other arguments change nothing
    }
  }
  // There is no fixture here to put the global mode back.
  SetShareMode(ReadWriteCompat);
}

// A mark right after a line end adds no empty line, so "x\r\n" and Ctrl-Z give just "x". Blank
// lines between texts do count: after "a\r\n" the next "\r\n" and the lone "\n" each give an empty
// one.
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
  // The 145 characters past the limit are skipped up to the line end; they do not come back as a
  // line of their own, which would make four lines here.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], longLine.substr(0, 255));
  EXPECT_EQ(lines[1], "next");
  EXPECT_EQ(lines[2], std::string(128, 'z'));  // a CR LF split over two buffers

  // Reading on at the end gives empty lines, as a text file does.
  SharedText t;
  AssignShared(t, dir + "T.TXT");
  ASSERT_EQ(SharedOpenRead(t), 0);
  // Uses up the three lines, so the end is reached by reading.
  for (int i = 0; i < 3; ++i) SharedReadLine(t);
  EXPECT_TRUE(SharedEof(t));
  EXPECT_EQ(SharedReadLine(t), "");
  EXPECT_EQ(SharedReadLine(t), "");
  SharedClose(t);
}

TEST_F(SharedTextTest, CharactersUpToTheFirstCtrlZ) {
  // The explicit length carries the string over its NUL, which would otherwise end it. The 14
  // bytes stop at the n of "junk".
  WriteText(dir + "A.ANS", std::string("\x1b[1mhi\r\n\0x\x1Ajunk", 14));
  SharedText t;
  AssignShared(t, dir + "A.ANS");
  ASSERT_EQ(SharedOpenRead(t), 0);
  std::string got;
  uint8_t ch;
  while (SharedReadChar(t, ch)) got.push_back(char(ch));
  // Ten bytes come through: the four of the escape sequence, "hi", CR, LF, the NUL and "x". Unlike
  // line reading, this drops no line ends.
  EXPECT_EQ(got, std::string("\x1b[1mhi\r\n\0x", 10));
  // Asking again does not step over the mark into the text behind it.
  EXPECT_FALSE(SharedReadChar(t, ch));
  SharedClose(t);
  EXPECT_FALSE(SharedReadChar(t, ch));  // closed: nothing
}

TEST_F(SharedTextTest, AppendStartsAtTheEndMark) {
  std::string text300(300, 't');
  std::string z299 = text300;
  z299[299] = '\x1A';
  std::string z260 = text300;
  // 40 bytes before the end of 300, so within the last 128 and found.
  z260[260] = '\x1A';
  std::string z100 = text300;
  // 200 bytes before the end, outside the last block: the mark is not found, nothing is cut and
  // the new line goes after all 300 bytes.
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
  // Cleared first, so the 5 seen below must come from this open.
  FileSharing.lastDosError = 0;
  // Access denied must not be taken for a missing file: SharedCreate empties a file that exists,
  // and falling back to it here would wipe the log.
  EXPECT_EQ(SharedOpenAppend(t), 5);
  EXPECT_EQ(FileSharing.lastDosError, 5);
  EXPECT_EQ(t.mode, SharedText::Mode::Closed);
  SharedWriteLine(t, "lost");  // writing to a closed variable does nothing
  SharedClose(t);
  other.Release();
  EXPECT_EQ(ReadText(path), "first\r\n");

  // A missing directory is reported, not created.
  AssignShared(t, dir + "NODIR/LOG.TXT");
  // DOS error 3 is path not found. Only error 2, file not found, can be answered by creating the
  // file.
  EXPECT_EQ(SharedOpenAppend(t), 3);
  EXPECT_EQ(FileSharing.shareMode, DosReadWriteCompat);
}

// Each step first sets some other mode, so finding compat afterwards is the work of the open,
// create or close under test, and a failed open must restore it too.
TEST_F(SharedTextTest, OpensAndClosesLeaveCompatSharing) {
  WriteText(dir + "HERE.TXT", "x\r\n");
  SharedText t;
  AssignShared(t, dir + "MISSING.TXT");
  SetShareMode(ReadDenyWrite);
  FileSharing.lastDosError = 0;
  EXPECT_EQ(SharedOpenRead(t), 2);
  EXPECT_EQ(FileSharing.lastDosError, 2);
  EXPECT_EQ(FileSharing.shareMode, DosReadWriteCompat);
  EXPECT_EQ(t.mode, SharedText::Mode::Closed);
  EXPECT_TRUE(SharedEof(t));

  AssignShared(t, dir + "HERE.TXT");
  SetShareMode(WriteDenyAll);
  ASSERT_EQ(SharedOpenRead(t), 0);
  EXPECT_EQ(FileSharing.shareMode, DosReadWriteCompat);
  // Reading lets everybody in, also a writer of another node.
  Holder other;
  // Mode 41 is write, deny none. It gets in although WriteDenyAll was set before the open, so
  // SharedOpenRead uses a sharing of its own and not the caller's.
  ASSERT_TRUE(other.Start(dir + "HERE.TXT", "41"));
  EXPECT_TRUE(other.Held());
  other.Release();
  SetShareMode(WriteDenyAll);
  SharedClose(t);
  EXPECT_EQ(FileSharing.shareMode, DosReadWriteCompat);

  SetShareMode(ReadDenyNone);
  // Creating over an existing file empties it, as the last check shows.
  ASSERT_EQ(SharedCreate(t), 0);
  EXPECT_EQ(FileSharing.shareMode, DosReadWriteCompat);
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
    // Lengths go 0, 7, 14 up to 294 and then start again at 1, which gives an empty line, lines
    // that fit in the buffer and lines longer than two buffers, with line ends at many different
    // offsets.
    std::string line(i * 7 % 300, char('A' + i % 26));
    SharedWriteLine(t, line);
    expected += line + "\r\n";
  }
  // Has no line end, and it must still be written out by the close.
  SharedWrite(t, "tail");
  expected += "tail";
  EXPECT_LE(t.bufferPos, 128);
  SharedClose(t);
  EXPECT_EQ(ReadText(path), expected);
}

TEST_F(SharedTextTest, NamesLongerThan64CharactersAreUsedWhole) {
  std::string longName = dir + std::string(100, 'L') + ".TXT";
  // The path a 64-character name field would have produced; nothing may appear there.
  std::string cut = longName.substr(0, 64);
  SharedText t;
  AssignShared(t, longName);
  ASSERT_EQ(SharedCreate(t), 0);
  SharedWriteLine(t, "ok");
  SharedClose(t);
  EXPECT_EQ(ReadText(longName), "ok\r\n");
  EXPECT_FALSE(PathExists(cut));
}

// The virtual clock is global too. Left in force, it would keep later tests off real time.
class SecondsClockTest : public ::testing::Test {
 protected:
  void TearDown() override { UseRealClock(); }
};

TEST_F(SecondsClockTest, SecondsAndElapsed) {
  // The last field is hundredths of a second, hence the 0.45.
  UseVirtualClock({2026, 5, 21, 10, 20, 30, 45}, 0);
  EXPECT_DOUBLE_EQ(ClockSeconds(), 10 * 3600 + 20 * 60 + 30 + 0.45);
  double start = ClockSeconds();
  SleepMilliseconds(5500);
  // After 5.5 seconds a span of 5 has passed and one of 6 has not. Spans of zero or less count as
  // passed at once.
  EXPECT_TRUE(SecondsElapsed(start, 5));
  EXPECT_FALSE(SecondsElapsed(start, 6));
  EXPECT_TRUE(SecondsElapsed(start, 0));
  EXPECT_TRUE(SecondsElapsed(start, -3));

  // Two seconds before midnight, read three seconds after it.
  UseVirtualClock({2026, 5, 21, 23, 59, 58, 0}, 0);
  start = ClockSeconds();
  SleepMilliseconds(5000);
  // The clock falls from 86398 to 3 at midnight. The difference of -86395 needs a day of 86400
  // added to give the 5 seconds that really passed.
  EXPECT_LT(ClockSeconds(), start);
  EXPECT_TRUE(SecondsElapsed(start, 5));
  EXPECT_FALSE(SecondsElapsed(start, 6));

  // Hundredths that do not add up exactly in binary still count whole seconds.
  UseVirtualClock({2026, 5, 21, 0, 0, 10, 10}, 0);
  start = ClockSeconds();
  SleepMilliseconds(5000);
  EXPECT_TRUE(SecondsElapsed(start, 5));
}

// Only a 5 caused by share markers is tried again. Any other result ends the loop and is returned:
// with 5, 5, 101 the third attempt gives 101. A file that stays held gets the first attempt plus
// 20 waits of half a second, 21 in all.
TEST_F(SecondsClockTest, AccessRetryWaitsHalfSecondsForTenSeconds) {
  struct Case {
    ClockTime start;
    std::vector<int> results;  // what the attempts return, the last repeats
    int expectResult;
    int expectAttempts;
  } cases[] = {
      {{2026, 5, 21, 12, 0, 0, 0}, {0}, 0, 1},
      {{2026, 5, 21, 12, 0, 0, 0}, {2}, 2, 1},             // other errors end it at once
      {{2026, 5, 21, 12, 0, 0, 0}, {5, 5, 5, 0}, 0, 4},
      {{2026, 5, 21, 12, 0, 0, 0}, {5, 5, 101}, 101, 3},
      {{2026, 5, 21, 12, 0, 0, 0}, {5}, 5, 21},            // 0, 0.5, ... 10 seconds
      {{2026, 5, 21, 23, 59, 55, 0}, {5}, 5, 21},          // across midnight the same
      {{2026, 5, 21, 12, 0, 0, 0}, {-5}, 5, 1},            // a directory: reported at once
  };
  for (const Case& c : cases) {
    UseVirtualClock(c.start, 1);
    int attempts = 0;
    std::vector<double> times;
    int rc = AccessRetry([&] {
      times.push_back(ClockSeconds());
      // Past the end of the list the last result is repeated, so {5} stands for a file that is
      // never freed.
      int r = c.results[std::min<size_t>(attempts, c.results.size() - 1)];
      ++attempts;
      // 5 is another program's share markers; -5 the refusal of a directory.
      if (r == 5 || r == -5) LastRefusal.kind = r == 5 ? DosRefusalKind::Share : DosRefusalKind::Directory;
      // A directory gives the same code 5 as a held file, so LastRefusal.kind is all that tells
      // AccessRetry not to wait.
      return r < 0 ? -r : r;
    });
    EXPECT_EQ(rc, c.expectResult);
    EXPECT_EQ(attempts, c.expectAttempts);
    for (size_t i = 1; i < times.size(); ++i) {
      double gap = times[i] - times[i - 1];
      // Over midnight the difference is near -86399.5; a day brings it back to half a second.
      if (gap < 0) gap += 86400;
      EXPECT_NEAR(gap, 0.5, 0.02);
    }
  }
}

// Runs on the real clock, with a holder that keeps the file in mode 11, write and deny all, for
// two seconds.
TEST_F(SecondsClockTest, RealFileHeldForTwoSecondsIsReadAfterTwoSeconds) {
  std::string dir = MakeTempDir();
  const std::string path = dir + "TRADER.DAT";
  WriteText(path, "player");
  Holder other;
  ASSERT_TRUE(other.Start(path, "11", "2"));
  // Checked before the timing starts, or the first attempt might find the file still free.
  ASSERT_TRUE(other.Held());
  auto begin = std::chrono::steady_clock::now();
  DosFile f;
  int attempts = 0;
  int rc = AccessRetry([&] {
    ++attempts;
    return DosOpen(path, DosReadDenyWrite, f);
  });
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  ASSERT_EQ(rc, 0);
  DosClose(f);
  // Attempts fall near 0, 0.5, 1, 1.5 and 2 seconds, so about five. The bounds leave room for a
  // hold that began a little before the timing and for a slow machine.
  EXPECT_GE(seconds, 1.8);
  EXPECT_LT(seconds, 3.5);
  EXPECT_GE(attempts, 4);
  EXPECT_LE(attempts, 7);
  other.Release();
  RemoveTempDir(dir);
}

// V2CFG's saves: past the access retry a line over the screen names the
// held file, and the save goes on waiting until the file is free...
TEST(SaveRetryTest, InteractiveSaveWaitsWithALineUntilTheFileIsFree) {
  StartHeadlessConsole();
  // Text on the row where the waiting line will appear, to show that the row is restored
  // afterwards.
  ConsoleGotoXY(1, 12);
  ConsoleWriteText("editor row twelve");
  UseVirtualClock({2026, 5, 21, 12, 0, 0, 0}, 1);
  SetSaveWait(SaveWaitKind::UntilFreeOrEscape);
  int attempts = 0;
  std::string during;
  const int rc = SaveRetry([&] {
    // Attempt 40 lies well past the 21 that AccessRetry makes, so the waiting line must be up by
    // now.
    if (++attempts == 40) during = ScreenRowText(12);
    if (attempts < 60) {
      // Set along with each 5: the kind decides whether to wait, and the path supplies the name,
      // of which the line shows only the last part.
      LastRefusal = DosRefusal{DosRefusalKind::Share, "/bbs/vale/GAME.DAT"};
      return 5;
    }
    return 0;
  });
  SetSaveWait(SaveWaitKind::RetryOnly);
  UseRealClock();
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(attempts, 60);
  EXPECT_NE(during.find("GAME.DAT is held by another program.  Waiting... (Esc gives up)"), std::string::npos)
      << during;
  EXPECT_EQ(ScreenRowText(12).substr(0, 17), "editor row twelve");  // the box is gone
  // A dropped connection is no Escape: the save still waits for the file.
  StartHeadlessConsole();
  SetHangUpPending();
  UseVirtualClock({2026, 5, 21, 12, 0, 0, 0}, 1);
  SetSaveWait(SaveWaitKind::UntilFreeOrEscape);
  // The 29 refusals to come outlast the 21 attempts of the plain retry, so the save does reach the
  // wait that Escape could end.
  attempts = 0;
  EXPECT_EQ(SaveRetry([&] {
              if (++attempts < 30) {
                LastRefusal = DosRefusal{DosRefusalKind::Share, "GAME.DAT"};
                return 5;
              }
              return 0;
            }),
            0);
  SetSaveWait(SaveWaitKind::RetryOnly);
  UseRealClock();
  EXPECT_EQ(attempts, 30);
  StartHeadlessConsole();
  // A directory is no held file: reported at once, no wait.
  SetSaveWait(SaveWaitKind::UntilFreeOrEscape);
  attempts = 0;
  EXPECT_EQ(SaveRetry([&] {
              ++attempts;
              LastRefusal = DosRefusal{DosRefusalKind::Directory, "GAME.DAT"};
              return 5;
            }),
            5);
  SetSaveWait(SaveWaitKind::RetryOnly);
  EXPECT_EQ(attempts, 1);
}

// The wait's box is as wide as its line: the line is shown whole, to its
// ")", and a name too long for the screen keeps its end.
TEST(SaveRetryTest, WaitBoxHoldsItsWholeLine) {
  struct Case {
    DosRefusalKind kind;
    const char* path;
    const char* line;
  } cases[] = {
      {DosRefusalKind::Updating, "/bbs/vale/WORLD.DAT",
       "WORLD.DAT is being updated by another program.  Waiting... (Esc gives up)"},
      {DosRefusalKind::Share, "/bbs/vale/a_rather_long_extract_file.dat",
       "...g_extract_file.dat is held by another program.  Waiting... (Esc gives up)"},
      {DosRefusalKind::Updating, "/bbs/vale/a_rather_long_extract_file.dat",
       "..._file.dat is being updated by another program.  Waiting... (Esc gives up)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    StartHeadlessConsole();
    UseVirtualClock({2026, 5, 21, 12, 0, 0, 0}, 1);
    SetSaveWait(SaveWaitKind::UntilFreeOrEscape);
    int attempts = 0;
    std::string row;
    SaveRetry([&] {
      if (++attempts == 40) row = ScreenRowText(12);
      if (attempts < 45) {
        LastRefusal = DosRefusal{c.kind, c.path};
        return 5;
      }
      return 0;
    });
    SetSaveWait(SaveWaitKind::RetryOnly);
    UseRealClock();
    const size_t at = row.find(c.line);
    ASSERT_NE(at, std::string::npos) << row;
    // Framed on both sides: one blank, then the frame's upright.
    EXPECT_EQ(row.substr(at + strlen(c.line), 4), " \u2502") << row;
    EXPECT_EQ(row.substr(at - 4, 4), "\u2502 ") << row;
  }
}

// ...or until the sysop presses Escape: only then the run-time error report,
// with the line that names the file, and exit code 1.
TEST(SaveRetryDeathTest, EscapeGivesUpWithTheReportAndExitOne) {
  // The statement runs in a child process, so its console, clock and save wait need no reset. The
  // file is never freed, which leaves the queued Escape as the way out, and the pattern is matched
  // against the child's standard error.
  EXPECT_EXIT(
      {
        StartHeadlessConsole();
        SetProgramName("V2CFG");
        UseVirtualClock({2026, 5, 21, 12, 0, 0, 0}, 1);
        SetSaveWait(SaveWaitKind::UntilFreeOrEscape);
        AddHeadlessKeys("\x1b");
        SaveRetry([] {
          LastRefusal = DosRefusal{DosRefusalKind::Share, "/bbs/vale/GAME.DAT"};
          return 5;
        });
      },
      ::testing::ExitedWithCode(1),
      "^Runtime error 5\nV2CFG: GAME.DAT is held by another program \\(DOS error 5, access denied\\)\n$");
}

// The update lock of another program is waited for, saying so once; the
// guard holds it for its scope.
TEST(UpdateGuardTest, WaitsForAnotherUpdaterWithOneNotice) {
  std::string dir = MakeTempDir();
  const std::string world = dir + "WORLD.DAT";
  WriteText(world, "world");
  Holder other;
  ASSERT_TRUE(other.Start(world, "update", "0.6"));
  ASSERT_TRUE(other.Held());
  // Static, so that the lambda below can count without a capture. It keeps its value between runs
  // and is therefore set to zero separately.
  static int notices;
  notices = 0;
  SetWaitNotice([](const std::string& file, bool update) { notices += update && file.find("WORLD.DAT") != std::string::npos; });
  auto begin = std::chrono::steady_clock::now();
  {
    // The constructor returns only once the other program's lock is gone. The bound is 0.4 and not
    // 0.6 because part of the hold passes before the timing starts.
    UpdateGuard guard(world);
    EXPECT_EQ(guard.result, 0);
    EXPECT_GE(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), 0.4);
    // A rival that tries while the guard lives must be turned away; the one after the scope shows
    // that the destructor let go.
    Holder second;
    ASSERT_TRUE(second.Start(world, "update", "0"));
    EXPECT_FALSE(second.Held());
  }
  Holder after;
  ASSERT_TRUE(after.Start(world, "update", "0"));
  EXPECT_TRUE(after.Held());
  SetWaitNotice(nullptr);
  EXPECT_EQ(notices, 1);
  // A guard on a missing file still comes into being, with error 2 in result, so a caller has to
  // look at result before relying on the lock.
  UpdateGuard missing(dir + "NONE.DAT");
  EXPECT_EQ(missing.result, 2);
  RemoveTempDir(dir);
}

}  // namespace
