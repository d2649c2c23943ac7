/*
 * Turns the current process into a box and then becomes the boxed program: it checks the argument
 * shape, decodes the rules, confirms the kernel's Landlock ABI, then applies Landlock, the seccomp
 * filter and the optional limits in that order before execvp. Errors found before the first
 * restriction return 126 to the caller; any later error ends the process at once with the same
 * code.
 */
#include "site/run_boxed.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fmt/format.h>

#include "site/box.h"
#include "site/landlock.h"
#include "site/limited_run.h"
#include "site/sandbox.h"
#include "site/seccomp_filter.h"

namespace fz {
namespace {

constexpr int kBoxFailed = 126;

int fail(const std::string& error) {
  fmt::print(stderr, "fizzmoot box: {}\n", error);
  return kBoxFailed;
}

// Once (partly) locked in, nothing else of this program may run: no exit handlers.
[[noreturn]] void failInside(const std::string& error) {
  fail(error);
  std::fflush(stderr);
  ::_exit(kBoxFailed);
}

}  // namespace

// argv[4] must exist, so fewer than five arguments can't name a program; argv[4] and everything
// after it pass to execvp unchanged.
int runBoxed(int argc, char** argv) {
  if (argc < 5 || std::string_view(argv[1]) != kBoxArgument || std::string_view(argv[3]) != "--")
    return fail("usage: --box <rules> -- <program> [arguments]");
  ParsedRules parsed = parseRules(argv[2]);
  if (!parsed.rules) return fail(parsed.error);
  int abi = landlockAbi();
  if (abi < kLandlockAbiNeeded) return fail("landlock 4 is not available");
  if (std::string error = applyLandlock(*parsed.rules, abi); !error.empty()) failInside(error);
  if (std::string error = loadSeccompFilter(*parsed.rules); !error.empty()) failInside(error);
  const BoxRules& rules = *parsed.rules;
  if (rules.dataLimit > 0 || rules.fileLimit > 0) {
    if (std::string error = limitSelf(rules.dataLimit, rules.fileLimit); !error.empty())
      failInside(error);
  }
  ::execvp(argv[4], argv + 4);
  // execvp returns only when it fails, leaving the reason in errno.
  failInside(fmt::format("can't run {}: {}", argv[4], std::strerror(errno)));
}

}  // namespace fz
