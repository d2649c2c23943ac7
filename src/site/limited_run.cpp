/*
 * Implements the "--limits" entry of the executable. runLimited checks the argument layout, then
 * limitSelf ties the process to its parent and sets data and file-size limits. The process then
 * replaces itself with the named program, which inherits those limits and the death signal across
 * exec. Every failure prints a message to stderr and returns 126.
 */
#include "site/limited_run.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

namespace fz {
namespace {

constexpr int kLimitsFailed = 126;

bool parseBytes(std::string_view text, uint64_t& bytes) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  return ec == std::errc() && end == text.data() + text.size() && bytes > 0;
}

std::string systemError(const char* what) {
  return fmt::format("{}: {}", what, std::strerror(errno));
}

}  // namespace

std::string limitSelf(uint64_t dataBytes, uint64_t fileBytes) {
  // The parent is read before the tie is made, so a change afterwards can be detected.
  const pid_t parent = ::getppid();
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return systemError("can't tie it to its parent");
  // The parent may have ended before the tie was made: nobody would stop this one then.
  if (::getppid() != parent) return "its parent is gone";
  // Soft and hard limits are equal, so an unprivileged program can't raise them again.
  const rlimit data{dataBytes, dataBytes};
  const rlimit file{fileBytes, fileBytes};
  if (dataBytes > 0 && ::setrlimit(RLIMIT_DATA, &data) != 0)
    return systemError("can't limit its memory");
  if (fileBytes > 0 && ::setrlimit(RLIMIT_FSIZE, &file) != 0)
    return systemError("can't limit its files");
  return {};
}

int runLimited(int argc, char** argv) {
  uint64_t data = 0;
  uint64_t file = 0;
  // Expects {self, "--limits", "100", "200", "--", "ffmpeg", ...}: both sizes must be positive,
  // and a program must follow "--".
  if (argc < 6 || std::string_view(argv[1]) != kLimitsArgument || !parseBytes(argv[2], data) ||
      !parseBytes(argv[3], file) || std::string_view(argv[4]) != "--") {
    std::fputs("fizzmoot limits: usage: --limits DATA FILE -- PROGRAM [ARGUMENT...]\n", stderr);
    return kLimitsFailed;
  }
  if (std::string error = limitSelf(data, file); !error.empty()) {
    fmt::print(stderr, "fizzmoot limits: {}\n", error);
    return kLimitsFailed;
  }
  ::execvp(argv[5], argv + 5);
  fmt::print(stderr, "fizzmoot limits: can't run {}: {}\n", argv[5], std::strerror(errno));
  return kLimitsFailed;
}

}  // namespace fz
