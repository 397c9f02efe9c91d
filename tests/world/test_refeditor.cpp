#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "tests/world/editor_fixture.h"
#include "world/refeditor.h"

using namespace worldtest;

namespace {

class RefEditorTest : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    FillBlankScreen(screen, 1);
    unsetenv("VISUAL");
    unsetenv("EDITOR");
    // A stand-in for the sysop's editor: it writes its arguments, one a line.
    script = Path("ed.sh");
    WriteBytes(script, Bytes{});
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << Path("args") << "\"\n";
    chmod(script.c_str(), 0755);
  }
  void TearDown() override {
    unsetenv("VISUAL");
    unsetenv("EDITOR");
    EditorTest::TearDown();
  }
  void Spot(int i, int x, int y, const std::string& file) {
    HotSpot& h = screen.hotSpots[i - 1];
    h.x = Int8(x);
    h.y = Int8(y);
    h.refFile.set(file);
  }
  // The arguments the stand-in was given, or "not run".
  std::string Args() {
    if (!std::filesystem::exists(Path("args"))) return "not run";
    const std::string a = ReadText(Path("args"));
    std::filesystem::remove(Path("args"));
    return a;
  }
  std::string script;
};

TEST_F(RefEditorTest, Candidates) {
  using List = std::vector<std::vector<std::string>>;
  EXPECT_EQ(EditorCandidates("C:\\WINDOWS\\COMMAND\\EDIT.COM", "", ""), (List{{"C:\\WINDOWS\\COMMAND\\EDIT.COM"}}));
  EXPECT_EQ(EditorCandidates("/usr/bin/my editor", "vim", "emacs -nw"),
            (List{{"/usr/bin/my editor"}, {"vim"}, {"emacs", "-nw"}}));
  EXPECT_EQ(EditorCandidates("", "  code  --wait ", ""), (List{{"code", "--wait"}}));
  EXPECT_EQ(EditorCandidates("", "", ""), List{});
}

TEST_F(RefEditorTest, FileOfTheHotSpotAtTheCell) {
  Spot(1, 5, 5, "A");         // one character: does not count
  Spot(2, 5, 5, "TOWN.REF");
  Spot(3, 5, 5, "LATER.REF");
  Spot(4, 6, 5, "OTHER.REF");
  EXPECT_EQ(RefFileAt(screen, 5, 5), "TOWN.REF");
  EXPECT_EQ(RefFileAt(screen, 6, 5), "OTHER.REF");
  EXPECT_EQ(RefFileAt(screen, 7, 5), "");
}

TEST_F(RefEditorTest, TheEditorGetsTheFileAsItsOnlyArgument) {
  struct Case { std::string file, args; };
  const Case cases[] = {
      {"TOWN.REF", "TOWN.REF\n"},
      {"-rf.ref", "./-rf.ref\n"},           // never an option
      {"a b;rm x", "a b;rm x\n"},           // no shell: one argument, as it stands
      {"$(id)`x`", "$(id)`x`\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Spot(1, 1, 1, c.file);
    Keys("eq");
    EditMapScreen(screen, script);
    EXPECT_EQ(Args(), c.args);
    EXPECT_EQ(RowText(24), "  Map editor - ? for help");
  }
  // No hot spot at the cell: the editor starts without a file.
  Keys(Right + "eq");
  EditMapScreen(screen, script);
  EXPECT_EQ(Args(), "\n");
}

// The hot spot's file is the game directory's, where the game reads it, in
// whatever letter case it has there, also when V2CFG runs from elsewhere.
TEST_F(RefEditorTest, TheFileIsTheGameDirectorysWhateverTheCurrentDirectory) {
  WriteBytes(Path("town.ref"), Bytes{'x'});
  Spot(1, 1, 1, "TOWN.REF");
  EditRefFile(screen, 1, 1, script);
  EXPECT_EQ(Args(), "town.ref\n");
  std::filesystem::create_directory(Path("elsewhere"));
  ASSERT_EQ(chdir(Path("elsewhere").c_str()), 0);
  EditRefFile(screen, 1, 1, script);
  EXPECT_EQ(Args(), "../town.ref\n");
  Spot(1, 1, 1, "NEW.REF");  // not there yet: the editor makes it in the game directory
  EditRefFile(screen, 1, 1, script);
  EXPECT_EQ(Args(), "../NEW.REF\n");
}

TEST_F(RefEditorTest, VisualThenEditorWhenTheStoredPathRunsNothing) {
  Spot(1, 1, 1, "TOWN.REF");
  const std::string dosDefault = "C:\\WINDOWS\\COMMAND\\EDIT.COM";
  setenv("EDITOR", (script + " --from-editor").c_str(), 1);
  EditRefFile(screen, 1, 1, dosDefault);
  EXPECT_EQ(Args(), "--from-editor\nTOWN.REF\n");
  setenv("VISUAL", (script + " --from-visual").c_str(), 1);
  EditRefFile(screen, 1, 1, dosDefault);
  EXPECT_EQ(Args(), "--from-visual\nTOWN.REF\n");
  // A stored path that runs comes first.
  EditRefFile(screen, 1, 1, script);
  EXPECT_EQ(Args(), "TOWN.REF\n");
  setenv("VISUAL", "no-such-editor-anywhere", 1);
  EditRefFile(screen, 1, 1, dosDefault);
  EXPECT_EQ(Args(), "--from-editor\nTOWN.REF\n");
}

TEST_F(RefEditorTest, MessagesWhenNoEditorCanRun) {
  Spot(1, 1, 1, "TOWN.REF");
  const std::string notRunnable = Path("plain.txt");
  WriteBytes(notRunnable, Bytes{'x'});
  struct Case { std::string editorPath; const char* message; };
  const Case cases[] = {
      {"C:\\WINDOWS\\COMMAND\\EDIT.COM", "Error: Dos editor not found, check name and path."},
      {"", "Error: Dos editor not found, check name and path."},
      {notRunnable, "Error: Cannot load editor, not enough conventional memory."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.editorPath);
    FreshHeadlessConsole();
    EditRefFile(screen, 1, 1, c.editorPath);
    EXPECT_EQ(RowText(24, 3), c.message);
    EXPECT_EQ(AttrAt(3, 24), 0x04);
    EXPECT_EQ(AttrAt(10, 24), 0x0F);
  }
  EXPECT_EQ(Args(), "not run");
}

}  // namespace
