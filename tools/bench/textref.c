/* The anchor of the text file display benchmark: the same cell model as the
 * console (80 x 25 cells of a character and an attribute byte), the file
 * read in large blocks, the shared text driver's end (the first Ctrl-Z) and
 * its colour codes (a backtick and one character), the console's line
 * rules (CR, LF, wrap at column 80, scroll with memmove), then the screen
 * printed as screendump prints it.
 *   textref FILE */
#include <stdio.h>
#include <string.h>

enum { Columns = 80, Rows = 25 };
static unsigned char cells[Rows][Columns][2];

static void Scroll(unsigned char attr) {
  memmove(cells[0], cells[1], sizeof cells[0] * (Rows - 1));
  for (int x = 0; x < Columns; ++x) {
    cells[Rows - 1][x][0] = ' ';
    cells[Rows - 1][x][1] = attr;
  }
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FILE* f = fopen(argv[1], "rb");
  if (!f) return 1;
  for (int y = 0; y < Rows; ++y)
    for (int x = 0; x < Columns; ++x) cells[y][x][0] = ' ', cells[y][x][1] = 7;
  static unsigned char buf[1 << 16];
  unsigned char attr = 7;
  int cx = 0, cy = 0, code = 0;
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
    for (size_t i = 0; i < n; ++i) {
      unsigned char c = buf[i];
      if (c == 26) goto end;
      if (code) {
        code = 0;
        if (c >= '1' && c <= '9') attr = (unsigned char)((attr & 0x70) | (c - '0'));
        continue;
      }
      if (c == '`') {
        code = 1;
      } else if (c == '\r') {
        cx = 0;
      } else if (c == '\n') {
        if (cy < Rows - 1) ++cy; else Scroll(attr);
      } else {
        cells[cy][cx][0] = c;
        cells[cy][cx][1] = attr;
        if (++cx == Columns) {
          cx = 0;
          if (cy < Rows - 1) ++cy; else Scroll(attr);
        }
      }
    }
  }
end:
  fclose(f);
  for (int y = 0; y < Rows; ++y) {
    fwrite(cells[y], 1, sizeof cells[y], stdout);
    fputc('\n', stdout);
  }
  printf("cursor %d %d\n", cx + 1, cy + 1);
  return 0;
}
