// The quick tunnel through cloudflared, and the STUN server used with it.
#include <array>
#include <thread>

#include "host/cloudflared_line.h"
#include "host/host.h"
#include "host/media_api.h"
#include "site/process/site_records.h"

namespace fz {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The waits before each attempt.
constexpr std::array<std::chrono::seconds, 5> kTunnelDelays = {0s, 5s, 10s, 20s, 40s};
constexpr auto kTunnelWatch = 20s;
constexpr auto kTunnelStep = 200ms;
// How long a registered connection must have held before the link is offered.
constexpr auto kTunnelSettle = 6s;

}  // namespace

bool Host::hosting() const {
  return !key_.empty() && !stopping_;
}

bool Host::stun() const {
  std::lock_guard lock(mu_);
  return stun_;
}

bool Host::sleep(std::chrono::seconds delay) {
  if (Sleep) return Sleep(delay);
  std::unique_lock lock(mu_);
  stopped_.wait_for(lock, delay, [this] { return !hosting(); });
  return hosting();
}

bool Host::ShareViaCloudflare() {
  for (std::chrono::seconds delay : kTunnelDelays) {
    if (delay > 0s) {
      log("Cloudflare didn't give a link; trying again in " + std::to_string(delay.count()) + "s.");
      sleep(delay);
    }
    {
      std::lock_guard lock(mu_);
      if (!hosting()) return false;
    }
    if (tryTunnel()) return true;
  }
  log("The Cloudflare tunnel did not come up.");
  return false;
}

bool Host::tryTunnel() {
  {
    std::lock_guard lock(mu_);
    tunnelURL_.clear();
    tunnelRegistered_.reset();
  }
  std::string error;
  std::shared_ptr<Child> child =
      spawn("cloudflared", Cloudflared,
            {"tunnel", "--no-autoupdate", "--url", "http://127.0.0.1:" + std::to_string(HTTPPort)},
            error);
  if (!child) {
    log("The Cloudflare tunnel did not start: " + error);
    return false;
  }
  {
    std::lock_guard lock(mu_);
    tunnel_ = child;
  }
  bool ready = false;
  for (auto watched = 0ms; watched < kTunnelWatch && !ready; watched += kTunnelStep) {
    bool exited = child->waitExit(kTunnelStep);
    {
      std::lock_guard lock(mu_);
      ready = tunnelRegistered_ && Clock::now() - *tunnelRegistered_ > kTunnelSettle;
      if (!hosting()) break;
    }
    if (exited) break;
  }
  bool linked = false;
  {
    std::lock_guard lock(mu_);
    // Only a link makes the attempt a success: a tunnel without one is stopped, never left
    // running outside the host's children.
    linked = ready && !tunnelURL_.empty() && hosting() && tunnel_ == child;
    if (linked) {
      urls_["cloudflare"] = tunnelURL_ + "/" + key_ + "/";
    } else {
      std::erase(procs_, child);
      if (tunnel_ == child) tunnel_.reset();
    }
  }
  if (linked) {
    setStun(true);
    return true;
  }
  stopGroup(*child);
  return false;
}

void Host::tunnelLine(const std::shared_ptr<Child>& child, const std::string& line) {
  CloudflaredLine read = readCloudflaredLine(line, TunnelDomain);
  {
    std::lock_guard lock(mu_);
    // Lines of an earlier attempt's client, still draining, change nothing.
    if (child == tunnel_) {
      if (!read.url.empty()) tunnelURL_ = read.url;
      if (read.registered && !tunnelRegistered_) tunnelRegistered_ = Clock::now();
    }
  }
  if (!read.log.empty()) log(read.log);
}

void Host::setStun(bool on) {
  Json servers = Json::array();
  if (on) servers.push_back(Json{{"url", stunUrl()}});
  Json patch = {{"webrtcICEServers2", servers}};
  ApiReply got = mediaApi(ports().api, "PATCH", "/v3/config/global/patch", patch.dump());
  // Only a 2xx answer means the server took it.
  if (std::string problem = apiProblem(got); !problem.empty()) {
    log("Could not turn on STUN in MediaMTX: " + problem);
    return;
  }
  {
    std::lock_guard lock(mu_);
    stun_ = on;
  }
  if (auto w = web()) w->setStunUrl(on ? stunUrl() : "");
  SiteTell tell = plainTell("stun");
  tell.On = on;
  tellSite(tell);
}

}  // namespace fz
