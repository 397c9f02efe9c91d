/* A peer of the benchmark: V2CFG's main menu written on ncurses, the way a
 * program on that library is usually written (stdscr, colour pairs, one
 * refresh a key). Up and Down move the mark and wrap; Q ends it.
 *   peer_ncurses */
#define _XOPEN_SOURCE_EXTENDED 1
#include <curses.h>
#include <locale.h>

static const char *const Items[] = {
    "ame Options", "etup Nodes With BBS", "orld Editor", "se Player Editor",
    "iagnostics on people playing now", "tem Editor", "eset Game", "uit & Save"};
static const char Letters[] = "GSWUDIRQ";
enum { Count = 8, Top = 4 };
enum { Plain = 1, Title, Green, Letter, Quit };

int main(void) {
  setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  keypad(stdscr, TRUE);
  curs_set(0);
  start_color();
  /* Bright white: colour 15 where the terminal has 16 colours, else bold. */
  int bright = COLORS >= 16 ? 15 : COLOR_WHITE;
  attr_t brightAttr = COLORS >= 16 ? A_NORMAL : A_BOLD;
  init_pair(Plain, COLOR_WHITE, COLOR_BLACK);
  init_pair(Title, bright, COLOR_BLUE);
  init_pair(Green, COLOR_GREEN, COLOR_BLACK);
  init_pair(Letter, bright, COLOR_BLACK);
  init_pair(Quit, COLOR_RED, COLOR_BLACK);
  bkgd(COLOR_PAIR(Plain));
  attrset(COLOR_PAIR(Title) | brightAttr);
  mvaddstr(2, 17, "   VALE II: CONFIGURE 100  ");
  for (int i = 0; i < Count; ++i) {
    attrset(COLOR_PAIR(Green));
    mvaddstr(Top + i, 2, "(");
    attrset(i == Count - 1 ? COLOR_PAIR(Quit) : COLOR_PAIR(Letter) | brightAttr);
    addch((chtype)Letters[i]);
    attrset(COLOR_PAIR(Green));
    addch(')');
    addstr(Items[i]);
  }
  int at = 0;
  for (;;) {
    attrset(COLOR_PAIR(Green));
    mvaddwstr(Top + at, 0, L"\u221a");
    refresh();
    int key = getch();
    if (key == 'q' || key == 'Q' || key == ERR) break;
    int next = at;
    if (key == KEY_DOWN) next = (at + 1) % Count;
    if (key == KEY_UP) next = (at + Count - 1) % Count;
    if (next != at) {
      attrset(COLOR_PAIR(Plain));
      mvaddch(Top + at, 0, ' ');
      at = next;
    }
  }
  endwin();
  return 0;
}
