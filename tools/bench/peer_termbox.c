/* A peer of the benchmark: V2CFG's main menu written on termbox, the way a
 * program on that library is usually written (cells changed in its back
 * buffer, one present a key). Up and Down move the mark and wrap; Q ends it.
 *   peer_termbox */
#include <termbox.h>

static const char *const Items[] = {
    "ame Options", "etup Nodes With BBS", "orld Editor", "se Player Editor",
    "iagnostics on people playing now", "tem Editor", "eset Game", "uit & Save"};
static const char Letters[] = "GSWUDIRQ";
enum { Count = 8, Top = 4 };

static int Text(int x, int y, const char *s, uint16_t fg, uint16_t bg) {
  for (; *s; ++s, ++x) tb_change_cell(x, y, (uint32_t)(unsigned char)*s, fg, bg);
  return x;
}

int main(void) {
  if (tb_init() < 0) return 1;
  tb_set_clear_attributes(TB_WHITE, TB_BLACK);
  tb_clear();
  Text(17, 2, "   VALE II: CONFIGURE 100  ", TB_WHITE | TB_BOLD, TB_BLUE);
  for (int i = 0; i < Count; ++i) {
    int x = Text(2, Top + i, "(", TB_GREEN, TB_BLACK);
    tb_change_cell(x, Top + i, (uint32_t)Letters[i],
                   i == Count - 1 ? TB_RED : TB_WHITE | TB_BOLD, TB_BLACK);
    x = Text(x + 1, Top + i, ")", TB_GREEN, TB_BLACK);
    Text(x, Top + i, Items[i], TB_GREEN, TB_BLACK);
  }
  int at = 0;
  for (;;) {
    tb_change_cell(0, Top + at, 0x221A, TB_GREEN, TB_BLACK);
    tb_present();
    struct tb_event ev;
    if (tb_poll_event(&ev) < 0) break;
    if (ev.type != TB_EVENT_KEY) continue;
    if (ev.ch == 'q' || ev.ch == 'Q') break;
    int next = at;
    if (ev.key == TB_KEY_ARROW_DOWN) next = (at + 1) % Count;
    if (ev.key == TB_KEY_ARROW_UP) next = (at + Count - 1) % Count;
    if (next != at) {
      tb_change_cell(0, Top + at, ' ', TB_WHITE, TB_BLACK);
      at = next;
    }
  }
  tb_shutdown();
  return 0;
}
