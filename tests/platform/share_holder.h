#pragma once
// "Another node" for tests: the sharehold tool holding a file in a share
// mode in its own process.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/file_bytes.h"

namespace testing_files {

inline std::string HolderTool() { return std::string(VALE_BIN_DIR) + "/tools/sharehold"; }

// One sharehold process. Its first output line (HELD or ERR<n>) is the
// result of its open; it keeps the file until Release() closes its input.
struct Holder {
  pid_t pid = -1;
  int toChild = -1;
  int fromChild = -1;
  std::string answer;

  bool Start(const std::string& file, const std::string& mode, const std::string& seconds = "") {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    pid = fork();
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      std::string tool = HolderTool();
      if (seconds.empty())
        execl(tool.c_str(), "sharehold", file.c_str(), mode.c_str(), (char*)nullptr);
      else
        execl(tool.c_str(), "sharehold", file.c_str(), mode.c_str(), seconds.c_str(), (char*)nullptr);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toChild = in[1];
    fromChild = out[0];
    answer.clear();
    char c;
    while (read(fromChild, &c, 1) == 1 && c != '\n') answer.push_back(c);
    return pid > 0;
  }

  bool Held() const { return answer == "HELD"; }

  // Closes the holder's input and waits for it; its exit status.
  int Release() {
    if (pid <= 0) return -1;
    if (toChild >= 0) close(toChild);
    if (fromChild >= 0) close(fromChild);
    toChild = fromChild = -1;
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return status;
  }

  void Kill() {
    if (pid > 0) kill(pid, SIGKILL);
    Release();
  }

  ~Holder() { Release(); }
};

}  // namespace testing_files
