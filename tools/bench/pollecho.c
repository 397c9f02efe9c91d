/* The anchor of the CPU-per-key benchmark for a program that also watches
 * for signals: raw mode, then poll on the terminal and on a pipe the signal
 * handlers write to (window size, hang-up, end), a read and a write back of
 * what came. Ends on "q" or a signal.
 *   pollecho */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

static int SignalPipe[2];

static void OnSignal(int sig) {
  char c = (char)sig;
  if (write(SignalPipe[1], &c, 1) < 0) return;
}

int main(void) {
  struct termios saved, raw;
  if (tcgetattr(0, &saved) != 0 || pipe(SignalPipe) != 0) return 1;
  fcntl(SignalPipe[0], F_SETFL, O_NONBLOCK);
  fcntl(SignalPipe[1], F_SETFL, O_NONBLOCK);
  struct sigaction sa = {0};
  sa.sa_handler = OnSignal;
  sigaction(SIGWINCH, &sa, 0);
  sigaction(SIGHUP, &sa, 0);
  sigaction(SIGTERM, &sa, 0);
  raw = saved;
  cfmakeraw(&raw);
  tcsetattr(0, TCSANOW, &raw);
  if (write(1, "ready", 5) < 0) return 1;
  char buf[256];
  struct pollfd fds[2] = {{0, POLLIN, 0}, {SignalPipe[0], POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents & POLLIN) {
      char sig;
      if (read(SignalPipe[0], &sig, 1) == 1 && sig != SIGWINCH) break;
    }
    if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
    ssize_t n = read(0, buf, sizeof buf);
    if (n <= 0 || buf[0] == 'q') break;
    if (write(1, buf, (size_t)n) < 0) break;
  }
  tcsetattr(0, TCSANOW, &saved);
  return 0;
}
