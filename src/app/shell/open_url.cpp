#include "app/shell/open_url.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace fz {

std::string findOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    size_t colon = dirs.find(':');
    std::string dir(dirs.substr(0, colon));
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

std::string openWithXdgOpen(const std::string& url) {
  if (!url.starts_with("http://") && !url.starts_with("https://")) return "not a web address";
  std::string program = findOnPath("xdg-open");
  if (program.empty()) return "xdg-open is not installed";
  char* const argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url.c_str()), nullptr};
  // Fork twice so that the opener is adopted by init and never waits to be reaped here.
  pid_t child = fork();
  if (child < 0) return "can't start xdg-open";
  if (child == 0) {
    if (fork() == 0) {
      // Keep the opener off our standard streams: the shell's output is read by callers.
      int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
      }
      execv(program.c_str(), argv);
      _exit(127);
    }
    _exit(0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return "";
}

}  // namespace fz
