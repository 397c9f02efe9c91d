/*
 * Opens and closes popup boxes on the headless console and compares the screen cell by cell with
 * copies taken beforehand. Each test fills or snapshots the screen, calls OpenPopup, and then
 * expects ClosePopup to bring back exactly the cells that were there before. The popup stack, the
 * console and the clock are global, so the fixture resets them around each test. The last test
 * runs in a forked child, because running out of memory ends the process, and reads the child's
 * final screen through a pipe.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "display/console.h"
#include "display/popup.h"
#include "platform/clock.h"
#include "platform/exit.h"

namespace {

using Screen = Cell[ScreenRows][ScreenColumns];

// A screen of varied characters and attributes, so that a restored cell that
// came from the wrong place shows.
void FillVaried() {
  for (int r = 0; r < ScreenRows; r++) {
    for (int c = 0; c < ScreenColumns; c++) {
      // Characters run from 33 to 232, so no cell is blank and a cleared cell cannot pass for a
      // restored one. Neighbours in a row differ by 17 in attribute, which wraps at 256.
      Console.cells[r][c] = Cell{uint8_t(33 + (r * 7 + c * 3) % 200), uint8_t(r * 31 + c * 17)};
    }
  }
}

// Copies the whole screen in one block; the array reference in the parameter keeps a caller from
// passing a smaller buffer.
void Snapshot(Screen& s) { std::memcpy(s, Console.cells, sizeof(Screen)); }

// Takes positions counted from 1, so At(1, 1) is cells[0][0]. The result refers to the live screen
// and changes with it, unlike a snapshot.
const Cell& At(int column, int row) { return Console.cells[row - 1][column - 1]; }

// The screen cells that differ from a snapshot, as "column,row" texts.
std::string Differences(const Screen& before) {
  // Stays empty when the screens match, so tests compare with "" and a failure prints the places
  // that differ, such as "5,3 6,3 ".
  std::string out;
  for (int r = 1; r <= ScreenRows; r++) {
    for (int c = 1; c <= ScreenColumns; c++) {
      const Cell& a = before[r - 1][c - 1];
      const Cell& b = At(c, r);
      if (a.ch != b.ch || a.attr != b.attr) out += std::to_string(c) + "," + std::to_string(r) + " ";
    }
  }
  return out;
}

class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartHeadlessConsole();
    // A test that stopped early may have left boxes on the stack, and their saved cells belong to
    // an earlier screen.
    ClearPopupStack();
    UseVirtualClock(ClockTime{2026, 1, 5, 10, 0, 0, 0});  // the opening pauses cost nothing
  }
  void TearDown() override {
    ClearPopupStack();
    UseRealClock();
  }
};

// Works out the expected character and colour of every cell from the box geometry. With x 7, y 4,
// height 10 and width 71, the frame runs from column x - 2 = 5 to x + w + 1 = 79 and from row y -
// 1 = 3 to y + h = 14. The shadow lies one column right of it and one row below, starting one cell
// in.
TEST_F(PopupTest, HotSpotBoxFrameTitleShadowAndRestore) {
  FillVaried();
  Screen before;
  Snapshot(before);
  OpenPopup(7, 4, 10, 71, 10, 9, 1, "Hot Spot editing", 0);
  EXPECT_EQ(PopupDepth(), 1);

  const uint8_t box = 0x1A;  // light green on blue
  const std::string title = " Hot Spot editing ";
  // The title is centred by its bare length, 16, giving 6 + 27 = 33; the blank on each side is
  // part of the text written from there.
  const int titleAt = 6 + (71 - 16) / 2;  // 33
  for (int r = 1; r <= ScreenRows; r++) {
    for (int c = 1; c <= ScreenColumns; c++) {
      SCOPED_TRACE("column " + std::to_string(c) + ", row " + std::to_string(r));
      const Cell& got = At(c, r);
      const Cell& old = before[r - 1][c - 1];
      int ch = -1, attr = -1;
      // The title lies on the top edge, so it has to be tested before the frame; the other way
      // round these cells would be expected to hold the line character.
      if (r == 3 && c >= titleAt && c < titleAt + int(title.size())) {
        ch = uint8_t(title[size_t(c - titleAt)]);
        attr = box;
      } else if ((r == 3 || r == 14) && c >= 5 && c <= 79) {
        ch = c == 5 ? (r == 3 ? 218 : 192) : c == 79 ? (r == 3 ? 191 : 217) : 196;
        attr = box;
      } else if (r > 3 && r < 14 && (c == 5 || c == 79)) {
        ch = 179;
        attr = box;
      } else if (r > 3 && r < 14 && c > 5 && c < 79) {
        ch = ' ';
        attr = box;
      } else if ((c == 80 && r >= 4 && r <= 15) || (r == 15 && c >= 6 && c <= 79)) {
        ch = old.ch;  // shadow: the character stays, the colour darkens
        // Keeps only the three low colour bits, dropping the background and the bright bit: 0x1A
        // becomes 0x02.
        attr = old.attr & 0x07;
      } else {
        ch = old.ch;
        attr = old.attr;
      }
      EXPECT_EQ(got.ch, ch);
      EXPECT_EQ(got.attr, attr);
    }
  }
  EXPECT_EQ(Console.windowLeft, 1);
  EXPECT_EQ(Console.windowTop, 1);
  EXPECT_EQ(Console.windowRight, 80);
  EXPECT_EQ(Console.windowBottom, 25);
  EXPECT_EQ(Console.attr, box);

  ClosePopup();
  EXPECT_EQ(PopupDepth(), 0);
  EXPECT_EQ(Differences(before), "");
  EXPECT_EQ(Console.attr, box);  // closing changes no colour
}

TEST_F(PopupTest, NoShadowAndNoTitle) {
  FillVaried();
  Screen before;
  Snapshot(before);
  OpenPopup(10, 5, 3, 20, 15, 0, 4, "", 1);
  // These two cells would be in the shadow, at column 10 + 20 + 2 = 32 and row 5 + 3 + 1 = 9. The
  // last argument, 1 here and 0 in the test above, leaves it out.
  EXPECT_EQ(At(32, 5).attr, before[4][31].attr);   // column x + w + 2
  EXPECT_EQ(At(12, 9).attr, before[8][11].attr);   // row y + h + 1
  EXPECT_EQ(At(9, 4).ch, 196);                     // top edge without a title
  // Column 20 is in the middle of the edge, where the two blanks around an empty title would show
  // as a gap.
  EXPECT_EQ(At(20, 4).ch, 196);
  ClosePopup();
  EXPECT_EQ(Differences(before), "");
}

// The opening effect of a box with no inner rows or columns must stay inside
// the saved rectangle, or ClosePopup leaves cleared cells behind.
TEST_F(PopupTest, FlatAndThinBoxesTouchNothingOutsideTheirRectangle) {
  const struct {
    int height, width;
  } sizes[] = {{0, 40}, {40, 0}, {0, 0}, {1, 30}, {12, 1}};
  for (const auto& s : sizes) {
    SCOPED_TRACE("height " + std::to_string(s.height) + ", width " + std::to_string(s.width));
    StartHeadlessConsole();
    FillVaried();
    Screen before;
    Snapshot(before);
    OpenPopup(20, 6, s.height, s.width, 15, 0, 1, "", 0);
    int outside = 0;
    for (int r = 1; r <= ScreenRows; r++) {
      for (int c = 1; c <= ScreenColumns; c++) {
        // The saved area is the frame plus its shadow: columns x - 2 to x + w + 2 and rows y - 1
        // to y + h + 1. For a box of 0 by 0 that is still columns 18 to 22 and rows 5 to 7.
        bool saved = c >= 18 && c <= 20 + s.width + 2 && r >= 5 && r <= 6 + s.height + 1;
        const Cell& old = before[r - 1][c - 1];
        if (!saved && (At(c, r).ch != old.ch || At(c, r).attr != old.attr)) outside++;
      }
    }
    EXPECT_EQ(outside, 0);
    ClosePopup();
    EXPECT_TRUE(Differences(before).empty());
  }
}

TEST_F(PopupTest, LongTitleIsCutToThirty) {
  OpenPopup(5, 5, 4, 50, 15, 0, 1, std::string(40, 'T'), 0);
  int count = 0;
  // Row 4 is y - 1, the top edge that carries the title; each comparison adds 1 or 0.
  for (int c = 1; c <= ScreenColumns; c++) count += At(c, 4).ch == 'T';
  EXPECT_EQ(count, 30);
  ClosePopup();
}

// The inner box lies within the outer one, so the cells it saves are the outer box's own. Each
// close must bring back the screen as it stood just before the matching open, which the snapshots
// between the opens record.
TEST_F(PopupTest, NestedBoxesCloseInReverseOrder) {
  FillVaried();
  Screen original, afterFirst, afterSecond;
  Snapshot(original);
  OpenPopup(7, 4, 10, 71, 10, 9, 1, "Outer", 0);
  Snapshot(afterFirst);
  OpenPopup(20, 8, 5, 30, 14, 0, 4, "Inner", 0);
  Snapshot(afterSecond);
  OpenPopup(3, 18, 4, 10, 15, 0, 2, "Third", 0);
  EXPECT_EQ(PopupDepth(), 3);
  ClosePopup();
  EXPECT_EQ(Differences(afterSecond), "");
  ClosePopup();
  EXPECT_EQ(Differences(afterFirst), "");
  ClosePopup();
  EXPECT_EQ(Differences(original), "");
  EXPECT_EQ(PopupDepth(), 0);
}

TEST_F(PopupTest, CloseWithNoBoxOpenDoesNothing) {
  FillVaried();
  Screen before;
  Snapshot(before);
  // A colour and a cursor position set on purpose, so that a close that wrongly changed either
  // would be noticed.
  Console.attr = 0x4E;
  ConsoleGotoXY(12, 7);
  ClosePopup();
  EXPECT_EQ(Differences(before), "");
  EXPECT_EQ(Console.attr, 0x4E);
  EXPECT_EQ(Console.cursorX, 12);
  EXPECT_EQ(Console.cursorY, 7);
}

TEST_F(PopupTest, BoxAtTheScreenEdgesNeitherScrollsNorLeaksOffScreen) {
  // The frame reaches column 80 and row 25, the shadow and the saved
  // rectangle lie partly off the screen.
  FillVaried();
  Screen before;
  Snapshot(before);
  OpenPopup(3, 21, 4, 76, 15, 0, 1, "Edge", 0);
  EXPECT_EQ(At(1, 20).ch, 218);
  EXPECT_EQ(At(80, 20).ch, 191);
  EXPECT_EQ(At(1, 25).ch, 192);
  EXPECT_EQ(At(80, 25).ch, 217);
  // Nothing above the box moved.
  for (int r = 1; r < 20; r++) {
    for (int c = 1; c <= ScreenColumns; c++) {
      // Stops at the first mismatch, since a scrolled screen would otherwise report nearly all of
      // the 19 rows.
      ASSERT_EQ(At(c, r).ch, before[r - 1][c - 1].ch) << c << "," << r;
    }
  }
  ClosePopup();
  EXPECT_EQ(Differences(before), "");
}

TEST_F(PopupTest, ClearPopupStackForgetsTheBoxes) {
  OpenPopup(7, 4, 10, 30, 10, 9, 1, "One", 0);
  OpenPopup(9, 6, 5, 20, 10, 9, 1, "Two", 0);
  Screen withBoxes;
  // Taken with both boxes open: clearing the stack must leave them on the screen, and the later
  // close has nothing to restore.
  Snapshot(withBoxes);
  ClearPopupStack();
  EXPECT_EQ(PopupDepth(), 0);
  ClosePopup();
  EXPECT_EQ(Differences(withBoxes), "");
}

// Counts from midnight and ignores the date, so the two times being subtracted must fall on the
// same day. Hundredths of a second limit the result to steps of 10 ms.
int64_t Milliseconds(const ClockTime& t) {
  return ((int64_t(t.hour) * 60 + t.minute) * 60 + t.second) * 1000 + t.hundredths * 10;
}

TEST_F(PopupTest, NarrowBoxesPauseWhileTheyGrow) {
  UseVirtualClock(ClockTime{2026, 1, 5, 10, 0, 0, 0}, 0);
  int64_t start = Milliseconds(ReadClockTime());
  OpenPopup(10, 5, 4, 10, 15, 0, 1, "", 0);  // grows in 5 steps of 20 ms
  int64_t narrow = Milliseconds(ReadClockTime()) - start;
  OpenPopup(10, 5, 4, 20, 15, 0, 1, "", 0);  // wide: no pause
  int64_t wide = Milliseconds(ReadClockTime()) - start - narrow;
  UseRealClock();
  EXPECT_EQ(narrow, 100);
  EXPECT_EQ(wide, 0);
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines a macro for the sanitizer, while Clang answers through __has_feature. That query
// sits in an #if of its own because a preprocessor that lacks __has_feature could not parse it on
// the same line as the defined test.
#define VALE_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VALE_ADDRESS_SANITIZER 1
#endif
#endif

#ifndef VALE_ADDRESS_SANITIZER
// A global because the exit hook takes no arguments; it is set only in the child.
int ScreenPipe = -1;

// Exit hook of the child below: sends the screen rows to the parent.
void SendScreen() {
  // Sends the characters without colours, one row of 80 bytes at a time. The row is on the stack
  // because the hook runs when the heap is exhausted.
  for (int r = 0; r < ScreenRows; r++) {
    uint8_t row[ScreenColumns];
    for (int c = 0; c < ScreenColumns; c++) row[c] = Console.cells[r][c].ch;
    if (write(ScreenPipe, row, sizeof row) != ssize_t(sizeof row)) _exit(3);
  }
}
#endif

TEST_F(PopupTest, OutOfMemoryEndsTheProgramWithAnError) {
#ifdef VALE_ADDRESS_SANITIZER
  GTEST_SKIP() << "address space limits do not mix with the sanitizer's shadow memory";
#else
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Output still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ScreenPipe = fds[1];
    SetExitHook(SendScreen);
    // Cap the address space a little above what is in use and fill it.
    long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) _exit(4);
    std::fclose(statm);
    rlimit limit{};
    // The first number in statm is the total size in pages. With 10000 pages of 4096 bytes the cap
    // is 40960000 + 16777216 = 57737216 bytes.
    limit.rlim_cur = limit.rlim_max = rlim_t(pages) * rlim_t(getpagesize()) + (16u << 20);
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(5);
    static void* volatile kept = nullptr;  // the filler must not be optimised away
    // Takes blocks of 64 KB until none is left, then halves the size down to 16 bytes, so the gaps
    // too small for one size are filled by the next. Nothing is freed, which leaves no room for
    // OpenPopup to save its cells.
    for (size_t block = 1 << 16; block >= 16; block /= 2) {
      for (;;) {
        void* p = std::malloc(block);
        if (p == nullptr) break;
        kept = p;
      }
    }
    if (kept == nullptr) _exit(6);
    OpenPopup(7, 4, 10, 71, 10, 9, 1, "Hot Spot editing", 0);
    // Reached only if the box opened in spite of the full heap; status 0 then fails the parent's
    // check for 1. The other codes mark a setup step that failed.
    _exit(0);
  }
  // While the parent held this end open, read would never report the end of the data and the loop
  // below would hang.
  close(fds[1]);
  std::string screen;
  char buffer[512];
  for (;;) {
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    screen.append(buffer, size_t(n));
  }
  close(fds[0]);
  int status = 0;
  // Waits only after the pipe is drained, so the child cannot be stuck writing while the parent
  // waits for it.
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // False when a signal killed the child, for example after a bad memory access; only a normal
  // exit has a status to compare.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(screen.find("Program out of memory"), std::string::npos);
#endif
}

}  // namespace
