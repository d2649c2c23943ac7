// The site process's side: it serves the guests on the listening socket it was handed,
// answers the application's "Site." calls, makes "Mac." calls back, and receives the files
// of shared documents.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "site/process/rpc.h"
#include "site/process/site_records.h"
#include "web/web.h"

namespace fz {

struct SessionTools;

// The descriptors the application hands its site process.
inline constexpr int kSiteListener = 3;  // the guest service's listening TCP socket
inline constexpr int kSiteCalls = 4;     // "Site." calls from the application
inline constexpr int kMacCalls = 5;      // "Mac." calls to the application
inline constexpr int kSiteFiles = 6;     // a datagram socket: files of shared documents

// "the site is started by the app, not by hand:" + why.
inline constexpr const char* kStartedByHand = "the site is started by the app, not by hand:";

class SiteSide {
 public:
  static constexpr size_t kMaxEvents = 1024;
  static constexpr std::chrono::seconds kFileWait{3};

  // Takes the four descriptors over.
  SiteSide(int listener, int siteCalls, int macCalls, int files);
  ~SiteSide();
  SiteSide(const SiteSide&) = delete;
  SiteSide& operator=(const SiteSide&) = delete;

  // Serves "Site." calls until the application closes its end; the exit code.
  int run();

  RpcResult handle(const std::string& method, const Json& arg);

 private:
  RpcResult start(const SiteSetup& setup);
  RpcResult tell(const SiteTell& tell);
  // Queues an event without waiting; dropped when the queue is full.
  void queueEvent(SiteEvent event);
  void forwardEvents();
  void takeFiles();
  // The file handed under `token`, waiting for it up to kFileWait; -1 when none came.
  int file(const std::string& token);

  int listener_;
  const int siteCalls_;
  const int files_;
  RpcClient mac_;

  std::mutex mu_;  // guards the fields below
  std::condition_variable changed_;
  std::deque<SiteEvent> events_;
  std::map<std::string, int> handed_;  // document token -> open file not yet taken
  bool ending_ = false;

  std::shared_ptr<SessionTools> tools_;  // pandoc and Python of this site's guest service
  std::unique_ptr<Web> web_;  // the guest service once started; used by the calling thread
  std::string stunUrl_;       // what guests get as their STUN server while one is in use
  std::thread forwarder_;
  std::thread receiver_;
};

// The entry of "fizzmoot --site": the exit code.
int siteMain();

}  // namespace fz
