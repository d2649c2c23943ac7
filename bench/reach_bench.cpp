// The port mapper's figures against the fake router, beside Debian's natpmpc and upnpc:
// three mappings over NAT-PMP and over UPnP (after discovery), the UPnP connect, Close,
// memory over 10,000 renewal rounds, and the peak memory of a discovery under an SSDP flood.
// With the stand-in cloudflared: the link after the registration, and STUN to srflx.
// Runs only behind tests/support/router_netns.sh (see bench/reach.sh).
#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "host/host.h"
#include "host/port_mapper.h"
#include "host/ports.h"
#include "site/process/hidden_roles.h"
#include "support/built_files.h"
#include "support/chrome_offer.h"
#include "support/fake_router.h"
#include "support/http_call.h"
#include "support/make_media.h"
#include "util/process.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kGateway = "192.0.2.1";

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  size_t mid = samples.size() / 2;
  return samples.size() % 2 ? samples[mid] : (samples[mid - 1] + samples[mid]) / 2;
}

long statusKiB(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  return -1;
}

size_t lines(const std::string& path) {
  std::ifstream in(path);
  return static_cast<size_t>(
      std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

double timeRun(const std::vector<std::string>& argv) {
  auto start = Clock::now();
  fz::Collected run = fz::runCollected(argv, 30s);
  if (!run.status.success())
    fmt::print(stderr, "{} failed: {}{}\n", argv[0], run.error, run.output);
  return msSince(start);
}

const std::vector<std::pair<int, std::string>> kPorts = {
    {8765, "TCP"}, {8189, "UDP"}, {8189, "TCP"}};

// The tunnel with the stand-in cloudflared, which reports its registration as it starts: the
// attempt's whole time bounds the wait from the registration to the link. Then the time from
// switching STUN on to a WHEP answer with a server-reflexive candidate from the fake STUN.
void tunnelFigures() {
  fz::test::TempDir dir;
  std::string clip = dir / "standby.mp4";
  if (!fz::test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=2", "-c:v",
                         "libx264", "-bf", "0", "-g", "30", clip})) {
    fmt::print(stderr, "no standby clip\n");
    return;
  }
  setenv("TMPDIR", dir.path().c_str(), 1);
  setenv("FIZZMOOT_FAKE_CLOUDFLARED", "ok", 1);
  fz::test::FakeRouter router({"--pmp", "off"});
  fz::Host host;
  host.MediaMTX = fz::test::mediaServer();
  host.HTTPPort = fz::freePort();
  host.ICEPort = fz::freeICEPort();
  host.Sandbox = false;
  host.Standby = fz::test::readFile(clip);
  host.StunHost = "192.0.2.1";
  if (std::string error = host.Start(); !error.empty()) {
    fmt::print(stderr, "hosting failed: {}\n", error);
    return;
  }
  host.Cloudflared = FZ_FAKE_CLOUDFLARED;
  auto start = Clock::now();
  bool linked = host.tryTunnel();
  fmt::print("link_after_registration_ms {:.0f}{}\n", msSince(start), linked ? "" : " (no link)");

  host.setStun(false);
  start = Clock::now();
  host.setStun(true);
  bool srflx = false;
  while (!srflx && msSince(start) < 10000) {
    fz::test::HttpReply answer =
        fz::test::httpCall(host.ports().webrtc, "POST", "/live/whep", fz::test::kChromeOffer,
                           {{"Content-Type", "application/sdp"}});
    srflx = answer.body.find("typ srflx") != std::string::npos;
  }
  fmt::print("stun_to_srflx_ms {:.0f}{}\n", msSince(start), srflx ? "" : " (none)");
  host.Stop();
}

}  // namespace

int main(int argc, char** argv) {
  // The host starts its children boxed through this executable.
  if (std::optional<int> code = fz::runHiddenRole(argc, argv)) return *code;
  if (!fz::test::behindFakeRouter()) {
    fmt::print(stderr, "run under tests/support/router_netns.sh\n");
    return 1;
  }
  // "tunnel" gives the tunnel's figures; otherwise the mapper's over this many runs.
  if (argc > 1 && std::string(argv[1]) == "tunnel") {
    tunnelFigures();
    return 0;
  }
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  {
    fz::test::FakeRouter router({});
    std::vector<double> ours, theirs, closing;
    for (int i = 0; i < runs; ++i) {
      fz::PortMapper mapper(nullptr, kGateway);
      auto start = Clock::now();
      for (const auto& [port, proto] : kPorts)
        mapper.Map(port, proto);
      ours.push_back(msSince(start));
      start = Clock::now();
      mapper.Close();
      closing.push_back(msSince(start));
      start = Clock::now();
      for (const auto& [port, proto] : kPorts) {
        std::string p = proto == "TCP" ? "tcp" : "udp";
        timeRun({"natpmpc", "-g", kGateway, "-a", std::to_string(port), std::to_string(port), p,
                 "600"});
      }
      theirs.push_back(msSince(start));
    }
    fmt::print("map3_natpmp_ms {:.2f}\nnatpmpc_map3_ms {:.2f}\nclose_ms {:.2f}\n", median(ours),
               median(theirs), median(closing));

    // Memory over renewal rounds: the leases renewed as fast as the router answers.
    fz::PortMapper mapper(nullptr, kGateway);
    mapper.renewEvery = 0ms;
    for (const auto& [port, proto] : kPorts)
      mapper.Map(port, proto);
    size_t before = lines(router.log_path());
    long rssBefore = statusKiB("VmRSS");
    const size_t rounds = 10000;
    while (lines(router.log_path()) < before + rounds * kPorts.size())
      std::this_thread::sleep_for(50ms);
    long rssAfter = statusKiB("VmRSS");
    mapper.Close();
    fmt::print("renewals_rounds {}\nrenewals_rss_kib {}\n", rounds,
               std::max(0L, rssAfter - rssBefore));
  }
  {
    fz::test::FakeRouter router({"--pmp", "off", "--upnp", "ok"});
    std::vector<double> connect, ours, theirs;
    for (int i = 0; i < std::min(runs, 3); ++i) {
      fz::PortMapper mapper(nullptr, kGateway);
      auto start = Clock::now();
      mapper.Map(9000, "TCP");  // connects: discovery, description, outside address
      connect.push_back(msSince(start));
      start = Clock::now();
      for (const auto& [port, proto] : kPorts)
        mapper.Map(port, proto);
      ours.push_back(msSince(start));
      mapper.Close();
      start = Clock::now();
      for (const auto& [port, proto] : kPorts)
        timeRun({"upnpc", "-u", "http://192.0.2.1:5000/desc.xml", "-m", "192.0.2.2", "-e",
                 "Fizzmoot", "-a", "192.0.2.2", std::to_string(port), std::to_string(port), proto,
                 "600"});
      theirs.push_back(msSince(start));
    }
    fmt::print("upnp_connect_ms {:.2f}\nmap3_upnp_ms {:.2f}\nupnpc_map3_ms {:.2f}\n",
               median(connect), median(ours), median(theirs));
  }
  {
    fz::test::FakeRouter router({"--pmp", "off", "--upnp", "flood"});
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here
    long base = statusKiB("VmRSS");
    fz::PortMapper mapper(nullptr, kGateway);
    mapper.Map(8765, "TCP");
    long peak = statusKiB("VmHWM");
    mapper.Close();
    fmt::print("ssdp_flood_peak_mib {:.2f}\n", std::max(0L, peak - base) / 1024.0);
  }
  return 0;
}
