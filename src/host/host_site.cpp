// Hosting with a site process: guests are served by a sandboxed copy of the program that
// holds the listening socket, and the host tells it every change of the guests' state.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "host/host.h"
#include "media/tools.h"
#include "site/box.h"
#include "site/process/mac_calls.h"
#include "site/process/site_proc.h"
#include "site/profiles.h"

namespace fz {
namespace {

constexpr auto kQuickDeath = std::chrono::seconds(10);
constexpr int kQuickDeathsAllowed = 3;
constexpr const char* kCanaryText = "the site must not be able to read this\n";

// Listens on TCP 0.0.0.0 at the port; the descriptor, or -1 with `error` set.
int listenTcp(int port, std::string& error) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = std::strerror(errno);
    return -1;
  }
  int on = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    error = std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string writePrivate(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::strerror(errno);
  bool written = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  ::close(fd);
  return written ? "" : "can't write the canary";
}

}  // namespace

std::shared_ptr<SiteProc> Host::site() const {
  std::lock_guard lock(mu_);
  return site_;
}

std::string Host::startSite() {
  std::string error;
  int fd = listenTcp(HTTPPort, error);
  if (fd < 0) return "the viewer site did not start: " + error;
  {
    std::lock_guard lock(mu_);
    listener_ = fd;
  }
  return launchSite();
}

std::string Host::launchSite() {
  int listener;
  std::string tmp, key;
  ServerPorts ports;
  {
    std::lock_guard lock(mu_);
    listener = listener_;
    tmp = tmp_;
    key = key_;
    ports = ports_;
  }
  if (listener < 0 || key.empty()) return "hosting stopped";
  std::string program = SiteProgram.empty() ? ownExecutable() : SiteProgram;
  if (program.empty()) return "cannot find executable path";

  const std::string folder = tmp + "/site";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return "the viewer site did not start: " + std::string(std::strerror(errno));
  const std::string canary = tmp + "/outside";
  if (std::string error = writePrivate(canary, kCanaryText); !error.empty())
    return "the viewer site did not start: " + error;

  SiteSetup setup;
  setup.Key = key;
  setup.Ports = {
      {"api", ports.api}, {"rtsp", ports.rtsp}, {"hls", ports.hls}, {"webrtc", ports.webrtc}};
  setup.Tmp = realPath(folder);
  setup.Canary = canary;
  setup.Kept = party != nullptr;
  setup.MaxViewers = MaxViewers;

  std::map<std::string, int> mediaPorts = {
      {"api", ports.api}, {"hls", ports.hls}, {"webrtc", ports.webrtc}};
  Box box = siteBox(program, HTTPPort, mediaPorts, {resourceFolder()}, {setup.Tmp});

  MacHooks hooks;
  hooks.log = [this](const std::string& line) { log("site: " + line); };
  hooks.docAt = DocAt;
  hooks.docPages = DocPages;
  hooks.turned = Turned;
  hooks.paced = Paced;
  hooks.arrived = Arrived;
  hooks.party = party;
  auto calls = std::make_shared<MacCalls>(std::move(hooks));

  SiteLaunch launch;
  launch.argv = box.argv({"--site"});
  launch.listener = listener;
  launch.folder = setup.Tmp;
  launch.log = [this](const std::string& line) { log("site: " + line); };
  launch.mac = [calls](const std::string& method, const Json& arg) {
    return calls->handle(method, arg);
  };
  std::string error;
  std::shared_ptr<SiteProc> proc = SiteProc::start(
      std::move(launch),
      [this](std::shared_ptr<SiteProc> gone, const std::string& how) { siteGone(gone, how); },
      error);
  if (!proc) return "the viewer site did not start: " + error;

  RpcResult started = proc->call("Site.Start", toJson(setup));
  if (!started.error.empty()) {
    proc->stop();
    return "the viewer site did not start: " + started.error;
  }
  {
    std::lock_guard lock(mu_);
    if (key_ != key) {  // stopped meanwhile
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
  return "";
}

void Host::siteGone(const std::shared_ptr<SiteProc>& proc, const std::string& how) {
  int fast;
  {
    std::lock_guard lock(mu_);
    if (proc != site_ || key_.empty()) return;
    site_.reset();
    bool quick = SiteProc::Clock::now() - proc->began() < kQuickDeath;
    fast = siteFast_ = quick ? siteFast_ + 1 : 0;
  }
  if (fast >= kQuickDeathsAllowed) {
    log("The viewer site keeps stopping (" + how + "). Stop and Play to try again.");
    return;
  }
  log("The viewer site stopped unexpectedly (" + how + "); starting it again.");
  std::this_thread::sleep_for(std::chrono::seconds(1));
  std::string error = launchSite();
  if (!error.empty() && Running()) log(error);
}

void Host::tellSite(const SiteTell& message) {
  std::shared_ptr<SiteProc> proc = site();
  if (!proc) return;
  if (std::string error = proc->tell(message); !error.empty())
    log("Could not tell the viewer site (" + message.Do + "): " + error);
}

}  // namespace fz
