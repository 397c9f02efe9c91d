#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "display/console.h"
#include "tests/support/key_script.h"
#include "tests/support/screen_text.h"

namespace {

class ConsoleKeysTest : public ::testing::Test {
 protected:
  void SetUp() override { FreshHeadlessConsole(); }
};

TEST_F(ConsoleKeysTest, HeadlessEndsWithTheScreenWhenKeysRunOut) {
  AddHeadlessKeys("a");
  EXPECT_EQ(ReadKey(), 'a');
  EXPECT_FALSE(KeyPressed());
  ConsoleWriteText("waiting here");
  EXPECT_EXIT(ReadKey(), ::testing::ExitedWithCode(86), "waiting here.*cursor 13 1");
  // A loop that polls for a key that never comes ends the same way.
  EXPECT_EXIT(
      {
        for (;;) KeyPressed();
      },
      ::testing::ExitedWithCode(86), "waiting here");
  // A long display that checks for a key after every character is still
  // writing, not waiting: it runs to its end.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 25000000; ++i) {
          ConsoleWriteChar('x');
          KeyPressed();
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ConsoleKeysTest, ALoopThatIgnoresTheHangUpIsEnded) {
  // It would spin for ever once the sysop has gone; a form leaves after a
  // few reads.
  SetHangUpPending();
  for (int i = 0; i < 1000; ++i) ReadKeyPair();
  EXPECT_EXIT(
      {
        for (;;) ReadKey();
      },
      ::testing::ExitedWithCode(1), "did not leave on the hang-up");
  ClearHeadlessKeys();
}

TEST_F(ConsoleKeysTest, WaitHookSeesEachKeyWaitAndMayFeedKeys) {
  struct Seen {
    std::vector<int> cursorColumns;
  } seen;
  // At each wait the hook records where the cursor is and, while the
  // script is empty, types the next key itself.
  SetKeyWaitHook(
      [](void* context) {
        auto* s = static_cast<Seen*>(context);
        s->cursorColumns.push_back(Console.cursorX);
        if (s->cursorColumns.size() == 3) AddHeadlessKeys("z");
      },
      &seen);
  AddHeadlessKeys("a" + key::Up);
  ConsoleWriteText("ab");
  EXPECT_EQ(ReadKey(), 'a');
  ConsoleWriteText("c");
  KeyPair up = ReadKeyPair();  // one wait for both halves
  EXPECT_EQ(up.ch, 0);
  EXPECT_EQ(up.scan, ScanUp);
  KeyPair z = ReadKeyPair();
  EXPECT_EQ(z.ch, 'z');
  EXPECT_EQ(z.scan, 0);
  SetKeyWaitHook(nullptr, nullptr);
  EXPECT_EQ(seen.cursorColumns, (std::vector<int>{3, 4, 4}));
}

TEST_F(ConsoleKeysTest, HangUpIsEveryKeyReadFromThenOn) {
  AddHeadlessKeys("ab");
  EXPECT_FALSE(HangUpPending());
  EXPECT_EQ(ReadKey(), 'a');
  SetHangUpPending();
  EXPECT_TRUE(KeyPressed());
  // The raw read: 0 and the scan code, again and again; the key waiting in
  // the script never comes.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(ReadKey(), ScanHangUp);
  }
  // The pair read after half of a raw one is still the whole event.
  EXPECT_EQ(ReadKey(), 0);
  KeyPair pair = ReadKeyPair();
  EXPECT_EQ(pair.ch, 0);
  EXPECT_EQ(pair.scan, ScanHangUp);
  EXPECT_EQ(ReadKey(), 0);
  ClearHeadlessKeys();
  EXPECT_FALSE(HangUpPending());
  // A key script gives it as its two codes.
  AddHeadlessKeys("x" + key::HangUp);
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(HangUpPending());
  EXPECT_EQ(ReadKey(), ScanHangUp);
  EXPECT_EQ(ReadKeyPair().scan, ScanHangUp);
  ClearHeadlessKeys();
  // The scan code of Delete is no hang-up, nor is a typed 0xFF.
  AddHeadlessKeys("\xFF" + key::Delete);
  EXPECT_EQ(ReadKey(), 0xFF);
  EXPECT_EQ(ReadKeyPair().scan, ScanDelete);
  EXPECT_FALSE(HangUpPending());
}

TEST_F(ConsoleKeysTest, APasteReachesOnlyAReaderThatTakesIt) {
  // A reader of command keys never sees a paste, not even in parts that
  // come in separate reads; KeyPressed does not count it as a key.
  AddHeadlessKeys(ScanKey(ScanPasteStart) + "ry");
  EXPECT_FALSE(KeyPressed());
  AddHeadlessKeys("q" + ScanKey(ScanPasteEnd) + "x" + key::Paste("zz") + key::Up);
  EXPECT_EQ(ReadKey(), 'x');
  KeyPair up = ReadKeyPair();
  EXPECT_EQ(up.ch, 0);
  EXPECT_EQ(up.scan, ScanUp);
  // A field takes the text, without the marks.
  AddHeadlessKeys("a" + key::Paste("bc") + "d");
  EXPECT_FALSE(SetPasteTaken(true));
  std::string read;
  for (int i = 0; i < 4; ++i) read += char(ReadKey());
  EXPECT_EQ(read, "abcd");
  EXPECT_TRUE(SetPasteTaken(false));
}

// In a child: keys of the stream console from the file `name` as standard
// input; exits 3 at the first wrong key.
void ReadStreamKeys(const char* name) {
  int in = open(name, O_RDONLY);
  dup2(in, 0);
  StartStreamConsole();
  // Up, x, Escape (known by the CR after it), Enter, Escape (by the end)
  const int expected[] = {0, 72, 'x', 27, 13, 27};
  for (int k : expected)
    if (ReadKey() != k) std::_Exit(3);
  ReadKey();
}

TEST(StreamConsoleTest, KeysFromStandardInputUntilItsEnd) {
  char name[] = "/tmp/vale-keys-XXXXXX";
  int fd = mkstemp(name);
  const char input[] = "\x1b[Ax\x1b\r\x1b";
  ASSERT_EQ(write(fd, input, sizeof input - 1), ssize_t(sizeof input - 1));
  close(fd);
  EXPECT_EXIT(ReadStreamKeys(name), ::testing::ExitedWithCode(1), "End of input");
  unlink(name);
}

}  // namespace
