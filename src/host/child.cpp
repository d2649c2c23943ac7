#include "host/child.h"

#include <signal.h>
#include <string.h>

#include <chrono>
#include <thread>

namespace fz {

using namespace std::chrono_literals;

void Child::markExited(ExitStatus status) {
  {
    std::lock_guard lock(mu_);
    exited_ = true;
    status_ = status;
  }
  changed_.notify_all();
}

bool Child::exited() {
  std::lock_guard lock(mu_);
  return exited_;
}

bool Child::waitExit(std::chrono::milliseconds limit) {
  std::unique_lock lock(mu_);
  return changed_.wait_for(lock, limit, [&] { return exited_; });
}

ExitStatus Child::status() {
  std::lock_guard lock(mu_);
  return status_;
}

std::vector<std::string> lifelineArgs(const std::string& program,
                                      const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"/bin/sh", "-c", kLifeline, "fizzmoot-watch", program};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

void stopGroup(Child& child) {
  if (!child.process) return;
  // The group keeps the leader's id until the leader is reaped, and whatever it started
  // stays in it after that: probing the group tells when all of it is gone.
  const pid_t group = child.process->pid();
  if (kill(-group, SIGTERM) != 0) return;
  for (auto waited = 0ms; waited < 5000ms; waited += 100ms) {
    std::this_thread::sleep_for(100ms);
    if (kill(-group, 0) != 0) return;
  }
  kill(-group, SIGKILL);
}

std::string describe(const ExitStatus& status) {
  if (status.signal) return std::string("signal: ") + strsignal(status.signal);
  return "exit status " + std::to_string(status.code);
}

}  // namespace fz
