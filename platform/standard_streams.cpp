#include "platform/terminal.h"

#include <unistd.h>

#include <cstdio>

// Standard output as a stream and standard input a byte at a time, for the
// stream programs (and V2CFG without a terminal).

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

void StreamWrite(const char* data, size_t size) { std::fwrite(data, 1, size, stdout); }

void StreamFlush() { std::fflush(stdout); }

int StdinReadByte() {
  std::fflush(stdout);
  int c = std::getchar();
  return c == EOF ? -1 : c;
}
