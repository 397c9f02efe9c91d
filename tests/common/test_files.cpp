/*
 * Exercises the shared file helpers against real files in a temporary directory: the state of a
 * name, deleting, copying, appending text, time and error texts, and the error window that retries
 * and then ends the program. A Holder opens a file from another process, so sharing conflicts are
 * real ones. Steps that would end or limit the test process run in a forked child, which answers
 * through its exit code and through files the parent reads afterwards. Time-dependent tests set a
 * virtual clock, so three seconds of retries need no real waiting.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/files.h"
#include "display/console.h"
#include "platform/clock.h"
#include "platform/exit.h"
#include "tests/platform/share_holder.h"

using namespace testing_files;

namespace {

// Each test gets a directory of its own. `dir` ends in a separator, so names are appended to it
// directly.
class FileHelpersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = MakeTempDir();
    StartHeadlessConsole();
  }
  void TearDown() override {
    // The clock setting is program-wide; left virtual, it would carry over into whatever test runs
    // next.
    UseRealClock();
    RemoveTempDir(dir);
  }
  std::string dir;
};

// One answer to whether a file is there.
TEST_F(FileHelpersTest, FileStateOfEachKindOfName) {
  // The mixed-case name matters: the rows below ask for GAME.DAT as well and must find this same
  // file.
  WriteText(dir + "Game.Dat", "x");
  mkdir((dir + "ADIR").c_str(), 0755);
  symlink((dir + "Game.Dat").c_str(), (dir + "LINK.DAT").c_str());
  // GONE.DAT is never created, so this link points nowhere. The name itself exists, which is why
  // the answer expected is NotAFile and not Missing.
  symlink((dir + "GONE.DAT").c_str(), (dir + "DANGLING.DAT").c_str());
  mkfifo((dir + "PIPE.DAT").c_str(), 0644);
  EXPECT_EQ(FileStateOf(dir + "Game.Dat"), FileState::Present);
  struct Named {
    std::string name;
    FileState state;
  } names[] = {
      {dir + "Game.Dat", FileState::Present},     {dir + "GAME.DAT", FileState::Present},
      {dir + "LINK.DAT", FileState::Present},     {dir + "MISSING.DAT", FileState::Missing},
      {dir + "NODIR/GAME.DAT", FileState::Missing}, {"", FileState::Missing},
      {dir + "ADIR", FileState::NotAFile},        {dir + "DANGLING.DAT", FileState::NotAFile},
      {dir + "PIPE.DAT", FileState::NotAFile},
  };
  for (const Named& n : names) {
    SCOPED_TRACE(n.name);
    EXPECT_EQ(FileStateOf(n.name), n.state);
  }

  // Held by another process: no longer Present only when its open denies
  // reading, and then Held, never Missing.
  struct Case {
    const char* mode;
    FileState state;
  } cases[] = {{"20", FileState::Present}, {"40", FileState::Present}, {"41", FileState::Present},
               {"11", FileState::Held},    {"02", FileState::Held},    {"create", FileState::Held}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Declared inside the loop so that each holder is gone before the next mode is tried; two at
    // once would mix their sharing rules.
    Holder other;
    ASSERT_TRUE(other.Start(dir + "Game.Dat", c.mode));
    ASSERT_TRUE(other.Held());
    EXPECT_EQ(FileStateOf(dir + "GAME.DAT"), c.state);
  }
}

TEST_F(FileHelpersTest, DeleteIfExists) {
  WriteText(dir + "Bar.Txt", "x");
  DeleteIfExists(dir + "BAR.TXT");
  EXPECT_FALSE(PathExists(dir + "Bar.Txt"));
  DeleteIfExists(dir + "BAR.TXT");  // missing: nothing happens
  WriteText(dir + "TIME.DAT", "t");
  {
    // The inner block ends the hold, which lets the same call succeed right after it.
    Holder other;
    ASSERT_TRUE(other.Start(dir + "TIME.DAT", "40"));
    DeleteIfExists(dir + "TIME.DAT");  // refused, silently
    EXPECT_TRUE(PathExists(dir + "TIME.DAT"));
  }
  DeleteIfExists(dir + "TIME.DAT");
  EXPECT_FALSE(PathExists(dir + "TIME.DAT"));
}

TEST_F(FileHelpersTest, CopyFileBytesResults) {
  std::string big;
  // 31 is odd, so the low byte passes through all 256 values before repeating. The 5000 bytes
  // therefore contain zeros, line ends and 0x1A, which a copy must carry as plain data.
  for (int i = 0; i < 5000; ++i) big.push_back(char(i * 31));
  WriteText(dir + "Src.Dat", big);
  WriteText(dir + "EMPTY", "");
  mkdir((dir + "sub").c_str(), 0755);
  // A hard link shares no part of its name with the source, so comparing paths, even normalized
  // ones, cannot detect this case; the files' identity has to be compared.
  link((dir + "Src.Dat").c_str(), (dir + "HARDLINK.DAT").c_str());
  struct Case {
    std::string source, destination;
    CopyResult result;
  } cases[] = {
      {dir + "Src.Dat", dir + "Src.Dat", CopyResult::SameFile},
      {dir + "Src.Dat", dir + "SRC.DAT", CopyResult::SameFile},          // another letter case
      {dir + "Src.Dat", dir + "sub/../src.dat", CopyResult::SameFile},   // another form of the path
      {dir + "SRC.DAT", dir + "hardlink.dat", CopyResult::SameFile},     // another name of the same file
      {dir + "MISSING", dir + "OUT1", CopyResult::SourceUnreadable},
      {dir + "Src.Dat", dir + "NODIR/OUT2", CopyResult::NotWritable},
      {dir + "EMPTY", dir + "OUT3", CopyResult::Copied},
      {dir + "src.dat", dir + "SUB/Copy.Dat", CopyResult::Copied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " -> " + c.destination);
    EXPECT_EQ(CopyFileBytes(c.source, c.destination, DosReadDenyNone), c.result);
  }
  EXPECT_EQ(ReadText(dir + "Src.Dat"), big);  // never emptied by a copy onto itself
  // A source that cannot be opened must not leave an empty destination behind, while an empty
  // source that can be opened does produce a file.
  EXPECT_FALSE(PathExists(dir + "OUT1"));
  EXPECT_TRUE(PathExists(dir + "OUT3"));
  EXPECT_EQ(ReadText(dir + "OUT3"), "");
  // SUB/Copy.Dat landed in the existing `sub`: the directory is matched in any letter case, and
  // the new file keeps the case it was given.
  EXPECT_EQ(ReadText(dir + "sub/Copy.Dat"), big);

  // An existing destination is replaced whole.
  WriteText(dir + "sub/Copy.Dat", std::string(9000, 'q'));
  // Copying 0 bytes over 9000 shows the replacement clearly: writing over the old contents without
  // shortening them would leave the q's in place.
  EXPECT_EQ(CopyFileBytes(dir + "EMPTY", dir + "SUB/COPY.DAT", DosReadDenyNone), CopyResult::Copied);
  EXPECT_EQ(ReadText(dir + "sub/Copy.Dat"), "");
}

// The source is opened with the mode the caller names, whatever the copy
// before it did: a source another program writes beside its readers is
// copied with read, deny none, every time, and refused with read, deny write.
TEST_F(FileHelpersTest, CopyOpensItsSourceWithTheModeGiven) {
  WriteText(dir + "NODE1.DAT", "node one");
  Holder writer;
  ASSERT_TRUE(writer.Start(dir + "NODE1.DAT", "41"));
  // Two permitted copies come before the refused one, so a mode remembered from an earlier call
  // would show up as a wrong result in one of the three.
  for (const char* copy : {"COPY1.DAT", "COPY2.DAT"}) {
    SCOPED_TRACE(copy);
    EXPECT_EQ(CopyFileBytes(dir + "NODE1.DAT", dir + copy, DosReadDenyNone), CopyResult::Copied);
    EXPECT_EQ(ReadText(dir + copy), "node one");
  }
  EXPECT_EQ(CopyFileBytes(dir + "NODE1.DAT", dir + "COPY3.DAT", DosReadDenyWrite), CopyResult::SourceUnreadable);
  EXPECT_FALSE(PathExists(dir + "COPY3.DAT"));
}

// Three ways to fail, at the destination, at the source and in the middle of writing, and after
// each the old backup must still be usable.
TEST_F(FileHelpersTest, FailedCopiesLeaveTheDestinationAsItWas) {
  WriteText(dir + "MAP.DAT", std::string(8000, 'm'));
  WriteText(dir + "MAP.BAK", "backup");
  // The destination held by another node cannot be replaced.
  {
    Holder other;
    ASSERT_TRUE(other.Start(dir + "MAP.BAK", "40"));
    EXPECT_EQ(CopyFileBytes(dir + "MAP.DAT", dir + "MAP.BAK", DosReadDenyWrite), CopyResult::NotWritable);
    EXPECT_EQ(ReadText(dir + "MAP.BAK"), "backup");
  }
  // A source held with deny read cannot be opened.
  {
    Holder other;
    ASSERT_TRUE(other.Start(dir + "MAP.DAT", "11"));
    EXPECT_EQ(CopyFileBytes(dir + "MAP.DAT", dir + "MAP.BAK", DosReadDenyWrite), CopyResult::SourceUnreadable);
  }
  // A full disk (here a file size limit) stores fewer bytes.
  pid_t pid = fork();
  if (pid == 0) {
    // By default this signal kills a process that writes past its limit. Ignored, it lets the
    // write fail, so the copy can report the failure itself.
    signal(SIGXFSZ, SIG_IGN);
    // MAP.DAT has 8000 bytes, so the copy fails partway, after at most 4096 are stored.
    struct rlimit lim {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    // The CopyResult travels as the exit code. _exit skips the exit handlers and buffered output
    // the child inherited from the test program.
    _exit(int(CopyFileBytes(dir + "MAP.DAT", dir + "MAP.BAK", DosReadDenyWrite)));
  }
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), int(CopyResult::DiskFull));
  EXPECT_EQ(ReadText(dir + "MAP.BAK"), "backup");
  DosFindState st;
  std::string name;
  int n = 0;
  for (DosResult rc = DosFindFirst(dir + "*.*", st, name); rc == 0; rc = DosFindNext(st, name)) ++n;
  DosFindClose(st);
  EXPECT_EQ(n, 2);
  // Counted again with `ls -A`, which lists dot files too, so the result does not depend on what
  // the DOS search reports. The two entries are MAP.DAT and MAP.BAK.
  std::string cmd = "ls -A '" + dir + "' | wc -l";
  FILE* p = popen(cmd.c_str(), "r");
  int entries = 0;
  ASSERT_EQ(fscanf(p, "%d", &entries), 1);
  pclose(p);
  EXPECT_EQ(entries, 2);  // no temporary file left beside
}

TEST_F(FileHelpersTest, AppendTextLine) {
  const std::string path = dir + "ITEMS.TXT";
  AppendTextLine("first", path);
  AppendTextLine("second", dir + "items.txt");
  EXPECT_EQ(ReadText(path), "first\r\nsecond\r\n");
  // The file ends in the DOS end-of-file byte 0x1A. The next append must write over it, since text
  // after that byte would be lost to programs that stop there.
  WriteText(path, "edited\r\n\x1A");
  AppendTextLine("third", path);
  EXPECT_EQ(ReadText(path), "edited\r\nthird\r\n");
  // Held by a node that denies reading: the line is lost, the file is kept.
  Holder other;
  ASSERT_TRUE(other.Start(path, "11"));
  AppendTextLine("lost", path);
  other.Release();
  EXPECT_EQ(ReadText(path), "edited\r\nthird\r\n");
  AppendTextLine("nowhere", dir + "NODIR/X.TXT");  // silently nothing
}

// The hour has no leading zero but the minute does, and seconds are dropped, not rounded:
// 0:30:59.99 gives 0:30. Hour 12 stays 12, hour 13 becomes 1, and hour 0 is shown as 0. The text
// ends in a space.
TEST_F(FileHelpersTest, TimeStampText) {
  struct Case {
    ClockTime at;
    std::string text;
  } cases[] = {
      {{2026, 5, 21, 15, 7, 0, 0}, "3:07 PM on 05/21 "},
      {{2026, 7, 4, 12, 5, 0, 0}, "12:05 PM on 07/04 "},  // noon is PM
      {{2026, 7, 4, 13, 5, 0, 0}, "1:05 PM on 07/04 "},
      {{2026, 1, 1, 0, 30, 59, 99}, "0:30 AM on 01/01 "},  // just after midnight
      {{2026, 12, 31, 11, 59, 0, 0}, "11:59 AM on 12/31 "},
      {{2026, 10, 9, 23, 0, 0, 0}, "11:00 PM on 10/09 "},
  };
  for (const Case& c : cases) {
    UseVirtualClock(c.at, 0);
    EXPECT_EQ(TimeStampText(), c.text);
  }
}

TEST_F(FileHelpersTest, DosErrorText) {
  struct Case {
    int16_t n;
    const char* text;
  } cases[] = {
      {1, "Invalid function number"},     {2, "File not found"},
      {5, "File access denied"},          {12, "Invalid file access code"},
      {18, "No more files"},              {100, "Disk read error"},
      {106, "Invalid numeric format"},    {150, "Disk is write-protected"},
      {158, "Sector Not Found"},          {163, "Strange Ass Error?! (unknown)"},
      {200, "Division by zero"},          {216, "General Protection fault"},
      {255, "Control Break Exit"},        {0, "Unknown Error"},
      {7, "Unknown Error"},               {153, "Unknown Error"},
      {155, "Unknown Error"},             {217, "Unknown Error"},
      {999, "Unknown Error"},             {-1, "Unknown Error"},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorText(c.n), c.text) << c.n;
  // Every number of the table has a text of its own.
  int known = 0;
  // Each number from -5 to 299 whose text differs from the fallback adds 1, so an entry added to
  // or dropped from the table changes the total of 48.
  for (int n = -5; n < 300; ++n) known += DosErrorText(int16_t(n)) != "Unknown Error";
  EXPECT_EQ(known, 48);
}

TEST_F(FileHelpersTest, ErrorWindowRetriesForThreeSeconds) {
  UseVirtualClock({2026, 5, 21, 15, 7, 0, 0}, 1);
  // With a window of 0 the code has no effect: even error 5 just returns false.
  EXPECT_FALSE(CheckFileError(0, 5, "ignored"));
  EXPECT_TRUE(CheckFileError(300, 0, "MAP.DAT"));  // success at the first attempt
  int attempts = 0;
  while (!CheckFileError(300, attempts < 100 ? 5 : 0, "MAP.DAT")) ++attempts;
  // Calls 1 to 100 report error 5 and call 101 reports success. The window is in hundredths of a
  // second, so 300 is three seconds, which leaves room for 100 short pauses.
  EXPECT_EQ(attempts, 100);  // an error that clears within the window is invisible
}

// Runs a window that never clears in a child process; the child's exit code.
struct FatalRun {
  // Stays -1 if the child was ended by a signal, which no expected code matches.
  int exitCode = -1;
  std::string log, report;
};

// The exit hook takes no arguments, so the path and the attempt count reach it through these two
// globals.
std::string* ReportPath;
int FatalAttempts;

void ReportAtExit() {
  ClockTime t = ReadClockTime();
  std::string report = std::to_string(FatalAttempts) + " " + std::to_string(t.hour) + ":" +
                       std::to_string(t.minute) + ":" + std::to_string(t.second) + "\n";
  for (int row = 1; row <= 3; ++row) report += ScreenRowText(row) + "\n";
  WriteText(*ReportPath, report);
}

FatalRun RunFatalWindow(const std::string& dir, ClockTime start) {
  FatalRun run;
  pid_t pid = fork();
  if (pid == 0) {
    // The parent looks for ERROR.LOG in `dir`, so the child has to work there. Codes 99 and 98
    // mark a failed setup and an unexpected success, apart from the 1 under test.
    if (chdir(dir.c_str()) != 0) _exit(99);
    StartHeadlessConsole();
    static std::string report = dir + "report";
    ReportPath = &report;
    SetExitHook(ReportAtExit);
    UseVirtualClock(start, 1);
    CheckFileError(0, 0, "");
    FatalAttempts = 0;
    // Nothing here leaves the loop on a lasting error; CheckFileError must end the process, or the
    // parent would wait forever in waitpid.
    for (;;) {
      ++FatalAttempts;
      if (CheckFileError(300, 5, "MAP.DAT")) _exit(98);
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.log = ReadText(dir + "ERROR.LOG");
  run.report = ReadText(dir + "report");
  return run;
}

TEST_F(FileHelpersTest, PersistentErrorIsShownLoggedAndEndsWithCodeOne) {
  WriteText(dir + "ERROR.LOG", "older line\r\n");
  FatalRun run = RunFatalWindow(dir, {2026, 5, 21, 15, 7, 0, 0});
  EXPECT_EQ(run.exitCode, 1);  // a failure, not success
  EXPECT_EQ(run.log, "older line\r\n3:07 PM on 05/21    ERROR 5 with file MAP.DAT File access denied\r\n");
  // About 3 seconds of attempts, each pausing a few milliseconds.
  int attempts = 0, h = 0, m = 0, s = 0;
  ASSERT_EQ(sscanf(run.report.c_str(), "%d %d:%d:%d", &attempts, &h, &m, &s), 4);
  // Three seconds divided by 300 and by 700 attempts allows a pause of roughly 4 to 10
  // milliseconds each.
  EXPECT_GT(attempts, 300);
  EXPECT_LT(attempts, 700);
  EXPECT_EQ(h * 3600 + m * 60 + s, 15 * 3600 + 7 * 60 + 3);
  EXPECT_NE(run.report.find("  ERROR 5 with file MAP.DAT File access denied"), std::string::npos);
}

TEST_F(FileHelpersTest, ErrorWindowAcrossMidnightStillCloses) {
  // 23:59:58.50 plus three seconds is 0:00:01.50 on the next day, hence the 01/01 stamp and the 1
  // below. Elapsed time taken as a plain difference of times of day would turn negative here.
  FatalRun run = RunFatalWindow(dir, {2026, 12, 31, 23, 59, 58, 50});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.log, "0:00 AM on 01/01    ERROR 5 with file MAP.DAT File access denied\r\n");
  int attempts = 0, h = 0, m = 0, s = 0;
  ASSERT_EQ(sscanf(run.report.c_str(), "%d %d:%d:%d", &attempts, &h, &m, &s), 4);
  EXPECT_EQ(h * 3600 + m * 60 + s, 1);  // 3 seconds after 23:59:58.50
}

}  // namespace
