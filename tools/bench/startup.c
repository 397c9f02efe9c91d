/* Start-up to the first whole frame: a program started on a pseudo-terminal
 * of 80 x 25, timed from the fork to the last byte it writes before its
 * output has been quiet for a while (it then waits for a key). Prints the
 * microseconds.
 *   startup TERM PROGRAM [ARG...] */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

int main(int argc, char **argv) {
  if (argc < 3) return 2;
  int master, slave;
  struct winsize ws = {25, 80, 0, 0};
  if (openpty(&master, &slave, NULL, NULL, &ws) != 0) return 1;
  setenv("TERM", argv[1], 1);
  double start = Now();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    close(slave);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  close(slave);
  double last = 0;
  char buf[65536];
  struct pollfd p = {master, POLLIN, 0};
  while (poll(&p, 1, last ? 150 : 5000) > 0) {
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;
    last = Now();
  }
  kill(pid, SIGKILL);
  waitpid(pid, NULL, 0);
  if (!last) return 1;
  printf("%.1f\n", last - start);
  return 0;
}
