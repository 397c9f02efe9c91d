#include "platform/command_line.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

void PrepareStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower descriptors are open by now, so open() returns fd itself.
    int opened = open("/dev/null", O_RDWR);
    if (opened != fd) {
      if (opened >= 0) close(opened);
      _exit(1);
    }
  }
  signal(SIGPIPE, SIG_IGN);
}

CommandLine ParseCommandLine(int argCount, const char* const* args) {
  CommandLine line;
  bool options = true;
  for (int i = 0; i < argCount; ++i) {
    const std::string_view arg = args[i];
    if (!options || arg.size() < 2 || arg[0] != '-') {
      line.operands.emplace_back(arg);
    } else if (arg == "--") {
      options = false;
    } else if (arg == "-h" || arg == "--help") {
      line.help = true;
    } else if (arg == "--version") {
      line.version = true;
    } else if (arg == "--cp437") {
      line.cp437 = true;
    } else if (line.badOption.empty()) {
      line.badOption = arg;
    }
  }
  return line;
}

int AnswerCommandLine(const CommandLine& line, const char* program, const char* usage,
                      size_t maxOperands) {
  if (line.help) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (line.version) {
    std::printf("%s %s\n", program, ToolsVersion);
    return 0;
  }
  if (!line.badOption.empty()) {
    std::fprintf(stderr, "%s: unknown option %s\n", program, line.badOption.c_str());
  } else if (line.operands.size() > maxOperands) {
    std::fprintf(stderr, "%s: unexpected argument %s\n", program,
                 line.operands[maxOperands].c_str());
  } else {
    return -1;
  }
  std::fputs(usage, stderr);
  return 2;
}

std::string ProgramDirectory(const std::string& gameDir, const std::string& startedAs) {
  if (!gameDir.empty()) return gameDir.back() == '/' ? gameDir : gameDir + "/";
  const size_t slash = startedAs.rfind('/');
  if (slash == std::string::npos) return std::string();
  return startedAs.substr(0, slash + 1);
}

std::string CheckGameDirectory(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return path + ": no such directory";
    return path + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(st.st_mode)) return path + " is not a directory";
  return std::string();
}
