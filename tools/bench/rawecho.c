/* The anchor of the CPU-per-key benchmark: a raw-mode tty program that
 * answers each key by writing it back, on the same pseudo-terminal as the
 * program measured. Ends on "q".
 *   rawecho */
#include <termios.h>
#include <unistd.h>

int main(void) {
  struct termios saved, raw;
  if (tcgetattr(0, &saved) != 0) return 1;
  raw = saved;
  cfmakeraw(&raw);
  tcsetattr(0, TCSANOW, &raw);
  if (write(1, "ready", 5) < 0) return 1;
  char buf[256];
  for (;;) {
    ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0 || buf[0] == 'q') break;
    if (write(1, buf, (size_t)n) < 0) break;
  }
  tcsetattr(0, TCSANOW, &saved);
  return 0;
}
