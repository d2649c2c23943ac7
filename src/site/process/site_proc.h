// The application's handle on a running site process: its calls, its tells, its end.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "site/process/rpc.h"
#include "site/process/site_records.h"
#include "util/logger.h"
#include "util/process.h"

namespace fz {

// "the viewer site has stopped", "the viewer site didn't answer".
inline constexpr const char* kSiteStopped = "the viewer site has stopped";
inline constexpr const char* kSiteSilent = "the viewer site didn't answer";

// How to start a site process.
struct SiteLaunch {
  std::vector<std::string> argv;  // the command line (boxed), ending in "--site"
  int listener = -1;              // the guest service's listening socket; the caller keeps it
  std::string folder;             // its working folder and TMPDIR
  Logger log;                     // its output, line by line
  RpcHandler mac;                 // answers its "Mac." calls
};

class SiteProc : public std::enable_shared_from_this<SiteProc> {
 public:
  static constexpr std::chrono::seconds kCallLimit{15};
  static constexpr std::chrono::seconds kStopLimit{5};
  using Clock = std::chrono::steady_clock;

  // Starts the process with its descriptors 3 to 6. Once it has ended, `gone` is called with
  // how it ended, from a thread of its own. Nothing on failure, with `error` set.
  static std::shared_ptr<SiteProc> start(
      SiteLaunch launch, std::function<void(std::shared_ptr<SiteProc>, const std::string&)> gone,
      std::string& error);
  ~SiteProc();

  // A call that must be answered within 15 s; a site that doesn't answer is killed.
  RpcResult call(const std::string& method, Json arg);
  // Tells the site of a change; for "doc", the document's file at `docPath` is handed over
  // first when it is a regular file. One tell at a time. An error text, empty on success.
  std::string tell(SiteTell message, const std::string& docPath = "");
  // Tells it to stop, kills it and waits up to 5 s for it to end.
  void stop();
  // Waits for the end, at most `limit`; true when it has ended.
  bool waitEnded(std::chrono::milliseconds limit);

  Clock::time_point began() const { return began_; }
  pid_t pid() const;

 private:
  SiteProc() = default;
  void kill();

  Clock::time_point began_;
  std::unique_ptr<Process> process_;
  std::unique_ptr<RpcClient> calls_;
  int files_ = -1;
  std::mutex tellMu_;  // one tell at a time, so that a file and its tell arrive in order
  std::mutex mu_;      // guards ended_
  std::condition_variable endedChanged_;
  bool ended_ = false;
};

}  // namespace fz
