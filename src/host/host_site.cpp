// Hosting with a site process: guests are served by a sandboxed copy of the program that
// holds the listening socket, and the host tells it every change of the guests' state.
#include <thread>

#include "apps/registry.h"
#include "host/host.h"
#include "media/tools.h"
#include "site/box.h"
#include "site/process/site_opening.h"
#include "site/process/site_records.h"

namespace fz {
namespace {

// A site process that ends less than this long after it began counts as a quick death in siteGone.
constexpr auto kQuickDeath = std::chrono::seconds(10);
// Restarts end at the third quick death in a row; any run that lasts longer resets the count to 0.
constexpr int kQuickDeathsAllowed = 3;

}  // namespace

std::shared_ptr<SiteProc> Host::site() const {
  std::lock_guard lock(mu_);
  return site_;
}

// The listening socket is opened once, here, and kept in listener_. Relaunches from siteGone go
// straight to launchSite, so every new site process gets the same socket and the guest port stays
// bound between them.
std::string Host::startSite() {
  std::string error;
  int fd = listenForGuests(HTTPPort, error);
  if (fd < 0) return "the viewer site did not start: " + error;
  {
    std::lock_guard lock(mu_);
    listener_ = fd;
  }
  return launchSite();
}

std::string Host::launchSite() {
  SiteOpening opening;
  std::string key;
  {
    std::lock_guard lock(mu_);
    opening.listener = listener_;
    opening.tmp = tmp_;
    key = opening.key = key_;
    opening.apiPort = ports_.api;
    opening.rtspPort = ports_.rtsp;
    opening.hlsPort = ports_.hls;
    opening.webrtcPort = ports_.webrtc;
    opening.stun = stun_;
  }
  opening.stunUrl = stunUrl();
  // A closed listener or an empty key means there is no hosting to serve.
  if (opening.listener < 0 || key.empty()) return "hosting stopped";
  opening.program = SiteProgram.empty() ? ownExecutable() : SiteProgram;
  opening.maxViewers = MaxViewers;
  opening.readable = {resourceFolder()};
  allowTools(opening);
  opening.hooks.log = [this](const std::string& line) { log("site: " + line); };
  opening.hooks.docAt = [this](const std::string& place) { docMoved(place); };
  opening.hooks.docPages = [this](int64_t pages) { docCounted(pages); };
  opening.hooks.turned = [this](int64_t page) { docTurned(page); };
  opening.hooks.paced = [this] {
    if (Paced) Paced();
  };
  // Arrived and party are copied now, so later changes to them reach only the next launch.
  opening.hooks.arrived = Arrived;
  opening.hooks.party = party;
  opening.hooks.isActivityKind = apps::isActivityKind;
  // Frame requests from the site process go through this process's Frame and share its
  // one-at-a-time queue.
  opening.hooks.frame = [this] {
    apps::Movie::Frame frame = Frame();
    return RpcResult{
        toJson(SiteFrame{std::move(frame.png), std::move(frame.picture), std::move(frame.error)}),
        ""};
  };
  opening.gone = [this](std::shared_ptr<SiteProc> gone, const std::string& how) {
    siteGone(gone, how);
  };
  std::string error;
  std::shared_ptr<SiteProc> proc = openSite(std::move(opening), error);
  if (!proc) return "the viewer site did not start: " + error;
  {
    std::lock_guard lock(mu_);
    if (key_ != key) {  // stopped meanwhile
      // The new process is stopped so that it serves no guests once the key has changed.
      proc->stop();
      return "hosting stopped";
    }
    site_ = proc;
  }
  // A new site knows nothing yet: tell it what guests should see.
  Feeds::Stored stored = feeds_.stored();
  if (!stored.subsToken.empty()) tellSite(subsTell(stored.subsToken, std::move(stored.subs)));
  if (stored.clock) tellSite(positionTell(stored.clock->first, stored.clock->second));
  if (stored.schedule) tellSite(scheduleTell(std::move(*stored.schedule)));
  if (!stored.playing.key.empty()) tellSite(playingTell(stored.playing));
  std::optional<Document> doc;
  {
    std::lock_guard lock(mu_);
    doc = doc_;
  }
  // The document is told with its file path, as in SetDocument.
  if (doc) tellSite(docTell(documentRecord(*doc, 0)), doc->Path);
  return "";
}

void Host::siteGone(const std::shared_ptr<SiteProc>& proc, const std::string& how) {
  int fast;
  {
    std::lock_guard lock(mu_);
    // The end of a process that was already replaced, or one that ends after the key was cleared,
    // changes nothing.
    if (proc != site_ || key_.empty()) return;
    site_.reset();
    // For example, a site that ends 4 s after it began raises siteFast_ from 0 to 1, and a third
    // such end in a row reaches 3 and stops restarts. One that ran 30 s sets it back to 0.
    bool quick = SiteProc::Clock::now() - proc->began() < kQuickDeath;
    fast = siteFast_ = quick ? siteFast_ + 1 : 0;
  }
  if (fast >= kQuickDeathsAllowed) {
    log("The viewer site keeps stopping (" + how + "). Stop and Play to try again.");
    return;
  }
  log("The viewer site stopped unexpectedly (" + how + "); starting it again.");
  // Each relaunch waits one second, on the thread that reported the end.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::string error = launchSite();
  // A launch error is logged only while hosting still runs.
  if (!error.empty() && Running()) log(error);
}

// While no site process exists, tells are dropped. launchSite replays the stored state to the next
// one.
void Host::tellSite(const SiteTell& message, const std::string& docPath) {
  std::shared_ptr<SiteProc> proc = site();
  if (!proc) return;
  if (std::string error = proc->tell(message, docPath); !error.empty())
    log("The viewer site wasn't told (" + message.Do + "): " + error);
}

}  // namespace fz
