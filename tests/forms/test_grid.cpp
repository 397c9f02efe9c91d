/*
 * Runs the shared grid editor on a small made-up picture and checks moving, painting, text entry
 * and leaving. The form supplies a command table and drawing hooks, which RunGrid calls while it
 * keeps the position, the current key and the mode in a GridRun. RunEditorOnKeys feeds it a string
 * of keys, reports whether the editor returned before they ran out, and keeps a screen shot of the
 * waits for a key.
 */
#include <gtest/gtest.h>

#include <string>

#include "display/chooser.h"
#include "display/console.h"
#include "forms/fields.h"
#include "forms/grid.h"
#include "tests/support/editor_run.h"
#include "tests/support/screen_text.h"

using namespace std::string_literals;

namespace {

// A picture of 80 x 20 characters, drawn on rows 1 to 20.
struct Picture {
  // Row first, then column, both from 0, while the grid's x and y count from 1; hence the - 1 in
  // each access.
  uint8_t cells[20][80];
  int statusLines = 0, leaves = 0;
};

using PictureRun = GridRun<Picture>;

// Draws a cell from the record, which may not be the one under the cursor, then returns the cursor
// to the grid position because writing moves it on.
void DrawCell(PictureRun& g, int x, int y) {
  MoveCursor(int8_t(x), int8_t(y));
  ConsoleWriteChar(g.record.cells[y - 1][x - 1]);
  MoveCursor(int8_t(g.x), int8_t(g.y));
}

constexpr GridCommand<Picture> Commands[] = {
    {'x', [](PictureRun& g) {
       g.record.cells[g.y - 1][g.x - 1] = 'X';
       return GridFollow::EndPass;
     }},
    {27, [](PictureRun& g) {
       g.textEntry = true;
       return GridFollow::NextPass;
     }},
    // Asks a question whose answer becomes the current key.
    {'S', [](PictureRun& g) {
       // The answer replaces S as the current key before the pass ends, so answering q leaves the
       // grid just as typing q does.
       g.key = uint8_t(ReadKey());
       return GridFollow::EndPass;
     }},
    {'q', [](PictureRun& g) {
       // Nothing here ends the run. The command counts its calls, and the grid leaves because the
       // current key is its leave key.
       ++g.record.leaves;
       return GridFollow::EndPass;
     }},
};

constexpr GridForm<Picture> Grid = {
    .commands = Commands,
    .status = [](PictureRun& e) { ++e.record.statusLines; },
    .markAbove =
        [](PictureRun& e) {
          MoveCursor(int8_t(e.x), int8_t(e.y - 1));
          ConsoleWriteChar(25);
          MoveCursor(int8_t(e.x), int8_t(e.y));
        },
    .unmarkAbove = [](PictureRun& e) { DrawCell(e, e.x, e.y - 1); },
    .textKey =
        [](PictureRun& e, uint8_t ch) {
          if (ch == 27) {
            e.textEntry = false;
            return GridFollow::NextPass;
          }
          // The character must be stored and drawn before GridAdvance, which changes the x and y
          // that name the cell.
          e.record.cells[e.y - 1][e.x - 1] = ch;
          DrawCell(e, e.x, e.y);
          GridAdvance(e);
          return GridFollow::NextPass;
        },
    .endPass = [](PictureRun& e) { DrawCell(e, e.x, e.y); },
};

// The same grid with its keys upper-cased and Q as the way out.
constexpr GridForm<Picture> UpperCaseGrid = [] {
  GridForm<Picture> g = Grid;
  g.upperCaseKeys = true;
  // Both settings belong together: a typed q arrives as Q, which a lower-case leave key would not
  // match.
  g.leaveKey = 'Q';
  return g;
}();

// A grid runs on its own record type only.
template <typename Form, typename Record>
concept RunsOn = requires(const Form& form, Record& record) { RunGrid(form, record); };
static_assert(RunsOn<GridForm<Picture>, Picture>);
static_assert(!RunsOn<GridForm<Picture>, NoRecord>);

class GridTest : public ::testing::Test {
 protected:
  Picture p;
  void SetUp() override {
    FreshHeadlessConsole();
    // Record and screen start with the same dots, so a mark that is removed by redrawing from the
    // record leaves a full row of dots.
    p = Picture{};
    for (auto& row : p.cells)
      for (auto& c : row) c = '.';
    for (int y = 1; y <= 20; ++y) {
      MoveCursor(1, int8_t(y));
      for (int x = 1; x <= 80; ++x) ConsoleWriteChar('.');
    }
  }
};

TEST_F(GridTest, ArrowsWrapAroundAndTheMarkFollowsTheCursor) {
  const std::string &Left = key::Left, &Right = key::Right, &Up = key::Up, &Down = key::Down;
  struct {
    int x, y;
    std::string key;
    int toX, toY;
  } cases[] = {
      {1, 1, Left, 80, 1}, {1, 1, Up, 1, 20}, {80, 20, Right, 1, 20}, {80, 20, Down, 80, 1},
      {40, 10, Up, 40, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    PictureRun g(Grid, p);
    g.x = c.x;
    g.y = c.y;
    EditorRun run = RunEditorOnKeys([&] { RunGrid(g); }, c.key + "q");
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(g.x, c.toX);
    EXPECT_EQ(g.y, c.toY);
    // Shot 0 is taken before the arrow is read and shot 1 after the move, before q. For Up from
    // (40, 10) the mark is thus expected on row 9, then on row 8.
    for (int i = 0; i < 2; ++i) {
      const ScreenShot& s = run.waits[size_t(i)];
      int y = i == 0 ? c.y : c.toY, x = i == 0 ? c.x : c.toX;
      EXPECT_EQ(s.cursorX, x);
      EXPECT_EQ(s.cursorY, y);
      EXPECT_EQ(s.cursorShape, CursorShape::Block);
      if (y > 1) {
        EXPECT_EQ(s.CharAt(x, y - 1), 25);
      }
      EXPECT_EQ(s.CharAt(x, 20), '.') << "no mark wraps to the last row";
    }
    EXPECT_EQ(RowText(c.toY > 1 ? c.toY - 1 : 1), std::string(80, '.'));  // the mark is gone
  }
}

TEST_F(GridTest, CommandsTextEntryAndTheCurrentKey) {
  PictureRun g(Grid, p);
  g.x = 79;
  g.y = 20;
  // x paints, Escape starts text entry where q is typed, not obeyed; the
  // second Escape ends it.
  EditorRun run = RunEditorOnKeys([&] { RunGrid(g); }, "x\x1bqab\x1bq");
  ASSERT_TRUE(run.returned);
  EXPECT_EQ(p.cells[19][78], 'q');
  EXPECT_EQ(p.cells[19][79], 'a');
  EXPECT_EQ(p.cells[0][0], 'b');  // past the last cell: (1, 1)
  EXPECT_EQ(g.x, 2);
  EXPECT_EQ(g.y, 1);
  EXPECT_EQ(p.leaves, 1);

  // A command that reads its answer into the current key: answering q leaves.
  PictureRun s(Grid, p);
  run = RunEditorOnKeys([&] { RunGrid(s); }, "Sq");
  EXPECT_TRUE(run.returned);
  run = RunEditorOnKeys([&] { RunGrid(s); }, "Sy");
  // With y as the answer the grid goes on and the keys run out, so the editor has not returned.
  EXPECT_FALSE(run.returned);

  // Keys upper-cased when the editor asks for it.
  run = RunEditorOnKeys([&] { RunGrid(UpperCaseGrid, p); }, "q");
  EXPECT_TRUE(run.returned);
}

TEST_F(GridTest, HangUpRunsTheLeaveCommandInEitherMode) {
  // The second string hangs up in the middle of text entry, after two typed characters.
  for (const std::string& keys : {key::HangUp, "\x1b"s + "ab" + key::HangUp}) {
    p.leaves = 0;
    // Starts as the other outcome, so HungUp can come just from the return value of RunGrid.
    GridExit exit = GridExit::Left;
    EditorRun run = RunEditorOnKeys([&] { exit = RunGrid(Grid, p); }, keys);
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(exit, GridExit::HungUp);
    EXPECT_EQ(p.leaves, 1);
  }
}

}  // namespace
