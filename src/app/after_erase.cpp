#include "app/after_erase.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <cstring>

extern char** environ;

namespace fz {

namespace {

// $1 the process to outlive, $2 the program to start afterwards (or empty), then the paths.
// A process that has ended but not yet been reaped still answers kill -0; its state in
// /proc says it is a zombie.
const char* const kScript = R"(pid=$1
program=$2
shift 2
gone() {
  kill -0 "$pid" 2>/dev/null || return 0
  state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$pid/status" 2>/dev/null)
  [ "$state" = Z ] || [ "$state" = X ]
}
until gone; do sleep 0.2; done
rm -rf -- "$@"
if [ -n "$program" ]; then exec "$program"; fi
)";

}  // namespace

CleanUp afterErase(pid_t waitFor, const std::string& program,
                   const std::vector<std::string>& paths) {
  std::vector<std::string> argv = {
      "/bin/sh", "-c", kScript, "fizzmoot-erase", std::to_string(waitFor), program};
  argv.insert(argv.end(), paths.begin(), paths.end());
  std::vector<char*> args;
  for (std::string& arg : argv)
    args.push_back(arg.data());
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  // A session of its own: it outlives us and no signal meant for our group reaches it.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  CleanUp result;
  int rc = posix_spawn(&result.pid, "/bin/sh", &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    result.pid = -1;
    result.error = std::string("can't start the clean-up: ") + std::strerror(rc);
  }
  return result;
}

}  // namespace fz
