// A supervised child of the host: started under a shell lifeline in a process group of
// its own, its output drained into the log.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "util/process.h"

namespace fz {

// The wrapper every supervised child runs under: the program gets no standard input,
// and a watcher kills it as soon as ours closes (when the application dies).
inline constexpr const char* kLifeline =
    "exec 3<&0; \"$@\" 3<&- & child=$!; (read _ <&3; kill $child 2>/dev/null) & watcher=$!; "
    "exec 3<&-; wait $child; code=$?; kill $watcher 2>/dev/null; exit $code";

struct Child {
  std::string name;     // "mediamtx", "cloudflared"
  std::string program;  // what was asked to run
  std::vector<std::string> args;
  std::unique_ptr<Process> process;  // its standard input is the lifeline we keep open

  // Fired once the child has ended and its output is drained.
  void markExited(ExitStatus status);
  bool exited();
  // Waits up to the time for the exit; true when it came.
  bool waitExit(std::chrono::milliseconds limit);
  ExitStatus status();

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  bool exited_ = false;
  ExitStatus status_;
};

// The argument list that runs the program under the lifeline.
std::vector<std::string> lifelineArgs(const std::string& program,
                                      const std::vector<std::string>& args);

// Sends SIGTERM to the child's group, waits up to 5 s for it to go, then SIGKILL.
void stopGroup(Child& child);

// "exit status 3", "signal: killed".
std::string describe(const ExitStatus& status);

}  // namespace fz
