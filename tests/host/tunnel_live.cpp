// The quick tunnel with a stand-in cloudflared and a recording sleeper, and STUN through
// the fake router. Runs only behind tests/support/router_netns.sh.
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "host/host.h"
#include "host/ports.h"
#include "site/process/site_proc.h"
#include "site/sandbox.h"
#include "support/built_files.h"
#include "support/chrome_offer.h"
#include "support/fake_router.h"
#include "support/http_call.h"
#include "support/make_media.h"

namespace fz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using test::mediaServer;
using test::readFile;

// Processes whose command line names the stand-in.
int standIns() {
  // The count covers the whole system by command line, so it also sees processes that are not the
  // host's children.
  int n = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::string cmd = readFile(entry.path() / "cmdline");
    if (cmd.find("fake_cloudflared") != std::string::npos) ++n;
  }
  return n;
}

// The stand-ins still running once every one left, or after five seconds: a stopped client's
// processes in the box go with the box, a moment after the stop.
int standInsAfterTheStop() {
  int left = standIns();
  // Polls every 20ms for up to 5000ms. It returns as soon as the count reaches zero; otherwise it
  // returns the count from the last poll.
  for (auto waited = 0ms; left > 0 && waited < 5000ms; waited += 20ms) {
    std::this_thread::sleep_for(20ms);
    left = standIns();
  }
  return left;
}

class TunnelLive : public ::testing::Test {
 protected:
  // The clip is made once for the whole suite: 2 seconds of 320x180 at 30fps, main profile, no
  // B-frames, and a keyframe every 30 frames. Its bytes are kept in standby_ and handed to every
  // host.
  static void SetUpTestSuite() {
    clip_ = new test::TempDir;
    std::string path = *clip_ / "standby.mp4";
    ASSERT_TRUE(
        test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=2", "-c:v",
                      "libx264", "-profile:v", "main", "-bf", "0", "-g", "30", path}));
    standby_ = readFile(path);
    // Programs that honour TMPDIR put their temporary files in the suite's own folder.
    setenv("TMPDIR", clip_->path().c_str(), 1);
  }
  static void TearDownTestSuite() { delete clip_; }
  void SetUp() override { ASSERT_TRUE(test::behindFakeRouter()) << "run under router_netns.sh"; }

  // The mode sets how the cloudflared program given to the host behaves, through
  // FIZZMOOT_FAKE_CLOUDFLARED. It is set before the host exists, so the children it starts inherit
  // it. The tests use ok, registered-first, exit, no-address and junk.
  void makeHost(const std::string& mode) {
    setenv("FIZZMOOT_FAKE_CLOUDFLARED", mode.c_str(), 1);
    host_ = std::make_unique<Host>();
    host_->Log = [this](const std::string& line) {
      std::lock_guard lock(mu_);
      lines_.push_back(line);
    };
    host_->MediaMTX = mediaServer();
    host_->Cloudflared = FZ_FAKE_CLOUDFLARED;
    host_->HTTPPort = freePort();
    host_->ICEPort = freeICEPort();
    // The sandbox is off by default; the site test turns it on before Start.
    host_->Sandbox = false;
    host_->Standby = standby_;
    host_->StunHost = "192.0.2.1";
    // Records each back-off delay in seconds and returns true at once, so retries happen without
    // real waiting. The stop tests replace it.
    host_->Sleep = [this](std::chrono::seconds delay) {
      std::lock_guard lock(mu_);
      slept_.push_back(static_cast<int>(delay.count()));
      return true;
    };
  }
  // Returns a copy taken under the lock, so callers can iterate over it while the host keeps
  // logging.
  std::vector<std::string> lines() {
    std::lock_guard lock(mu_);
    return lines_;
  }
  bool logged(const std::string& text) {
    for (const std::string& l : lines())
      if (l == text) return true;
    return false;
  }

  // Being static inline, these are shared by the whole suite. clip_ is made in SetUpTestSuite and
  // deleted in TearDownTestSuite.
  static inline test::TempDir* clip_ = nullptr;
  static inline std::string standby_;
  std::unique_ptr<Host> host_;
  std::mutex mu_;
  std::vector<std::string> lines_;
  std::vector<int> slept_;
};

TEST_F(TunnelLive, TheLinkComesAfterTheRegistrationHeldAndStunFollows) {
  // Only NAT-PMP is switched off. The router is still needed here for STUN.
  test::FakeRouter router({"--pmp", "off"});
  makeHost("ok");
  ASSERT_EQ(host_->Start(), "");
  const std::string key = host_->Key();
  // The link is the tunnel's address followed by the key and a final "/".
  EXPECT_EQ(host_->URLs()["cloudflare"], "https://quiet-river-42.trycloudflare.com/" + key + "/");
  // The first attempt gave a link, so no back-off wait happened.
  EXPECT_TRUE(slept_.empty());

  EXPECT_TRUE(host_->stun());
  // Only errors and failures of the client are logged.
  for (const std::string& l : lines())
    EXPECT_EQ(l.find("quiet-river"), std::string::npos) << l;

  // The guests are told the STUN server.
  test::HttpReply status = test::httpCall(host_->HTTPPort, "GET", "/" + key + "/status");
  ASSERT_EQ(status.status, 200);
  Json j = Json::parse(status.body);
  // Guests must see exactly one STUN server: StunHost on port 3478.
  EXPECT_EQ(j["iceServers"], Json::parse(R"([{"urls":"stun:192.0.2.1:3478"}])"));

  // The media server asks the fake STUN server and offers what it learnt.
  ASSERT_TRUE(router.waitFor([](const auto& seen) { return !seen.empty(); }, 10s, "stun"));
  bool srflx = false;
  // Sends up to 50 WHEP offers, 100ms apart, until an answer holds a server-reflexive candidate
  // with the router's outside address.
  for (int i = 0; i < 50 && !srflx; ++i) {
    test::HttpReply answer =
        test::httpCall(host_->ports().webrtc, "POST", "/live/whep", test::kChromeOffer,
                       {{"Content-Type", "application/sdp"}});
    srflx = answer.body.find("192.88.99.7") != std::string::npos &&
            answer.body.find("typ srflx") != std::string::npos;
    if (!srflx) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(srflx);

  host_->Stop();
  // No cloudflared process of this run may still exist five seconds after Stop.
  EXPECT_EQ(standInsAfterTheStop(), 0);
}

// A site process gets the STUN server told, and a restarted one has it from its setup.
TEST_F(TunnelLive, TheSiteKeepsTheStunServerAcrossARestart) {
  if (!sandboxing()) GTEST_SKIP() << "no Landlock: no boxed site";
  test::FakeRouter router({"--pmp", "off"});
  makeHost("ok");
  host_->Sandbox = true;
  host_->SiteProgram = test::built("/bin/fizzmoot");
  ASSERT_EQ(host_->Start(), "");
  const std::string key = host_->Key();
  const Json expected = Json::parse(R"([{"urls":"stun:192.0.2.1:3478"}])");
  auto iceServers = [&] {
    test::HttpReply status = test::httpCall(host_->HTTPPort, "GET", "/" + key + "/status");
    Json j = Json::parse(status.body, nullptr, false);
    // An unparsable status or a non-object gives a null Json, which never equals expected, so the
    // loop below keeps waiting.
    return j.is_object() ? j["iceServers"] : Json();
  };
  EXPECT_EQ(iceServers(), expected);

  std::shared_ptr<SiteProc> first = host_->site();
  ASSERT_TRUE(first);
  ::kill(first->pid(), SIGKILL);
  Json again;
  // Polls up to 200 times, 50ms apart. Only a site process other than the killed one is asked, so
  // a stale answer cannot end the loop.
  for (int i = 0; i < 200 && again != expected; ++i) {
    std::this_thread::sleep_for(50ms);
    std::shared_ptr<SiteProc> now = host_->site();
    if (now && now != first) again = iceServers();
  }
  EXPECT_EQ(again, expected);
  host_->Stop();
}

TEST_F(TunnelLive, AnAddressAfterTheRegistrationStillCounts) {
  test::FakeRouter router({"--pmp", "off"});
  // In this mode the client reports its registration before its address, and the late address must
  // still become the link.
  makeHost("registered-first");
  ASSERT_EQ(host_->Start(), "");
  EXPECT_EQ(host_->URLs()["cloudflare"],
            "https://late-address-7.trycloudflare.com/" + host_->Key() + "/");
  host_->Stop();
}

TEST_F(TunnelLive, AClientThatEndsAtOnceIsTriedFiveTimes) {
  makeHost("exit");
  ASSERT_EQ(host_->Start(), "");
  // Five attempts have four waits between them, doubling from 5s: 5, 10, 20, 40. After the last
  // failure there is no wait.
  EXPECT_EQ(slept_, (std::vector<int>{5, 10, 20, 40}));
  for (const char* line :
       {"Cloudflare didn't give a link; trying again in 5s.",
        "Cloudflare didn't give a link; trying again in 40s.",
        "The Cloudflare tunnel did not come up.", "cloudflared: failed to reach the edge"})
    EXPECT_TRUE(logged(line)) << line;
  EXPECT_EQ(host_->URLs().count("cloudflare"), 0u);
  // Without a tunnel, stun() reports false.
  EXPECT_FALSE(host_->stun());
  host_->Stop();
}

TEST_F(TunnelLive, StoppingDuringAWaitGivesUpQuietly) {
  makeHost("exit");
  // This Sleep stops hosting during the first wait and returns false, as if the wait had been cut
  // short.
  host_->Sleep = [this](std::chrono::seconds delay) {
    {
      std::lock_guard lock(mu_);
      slept_.push_back(static_cast<int>(delay.count()));
    }
    host_->Stop();
    return false;
  };
  host_->Start();
  // Only the first 5s wait happened. Ending that way must not log the final "did not come up"
  // line.
  EXPECT_EQ(slept_, std::vector<int>{5});
  EXPECT_FALSE(logged("The Cloudflare tunnel did not come up."));
  EXPECT_FALSE(host_->Running());
}

TEST_F(TunnelLive, TheDefaultWaitEndsWhenHostingStops) {
  makeHost("exit");
  // With Sleep cleared the host uses its own wait. The stopper thread ends that wait by calling
  // Stop once the first retry is logged.
  host_->Sleep = nullptr;
  std::thread stopper([this] {
    while (!logged("Cloudflare didn't give a link; trying again in 5s."))
      std::this_thread::sleep_for(20ms);
    host_->Stop();
  });
  host_->Start();
  // Joined before the checks, so Stop has certainly returned when they run.
  stopper.join();
  EXPECT_FALSE(logged("Cloudflare didn't give a link; trying again in 10s."));
  EXPECT_FALSE(host_->Running());
}

// One attempt of a client that registers without a usable address: no link, no STUN, and the
// client stopped, not left running outside the host's children.
TEST_F(TunnelLive, AnAttemptWithoutAnAddressIsAFailure) {
  struct Case {
    std::string mode;
    std::vector<std::string> logged;
  };
  // In "junk" mode, the first and the last of the lines the client prints must both reach the log.
  for (const Case& c : std::vector<Case>{
           {"no-address", {}},
           {"junk", {"cloudflared: flood 0", "cloudflared: flood 1999"}},
       }) {
    makeHost(c.mode);
    // Clearing Cloudflared lets Start succeed without a tunnel. Restoring it afterwards makes
    // tryTunnel the only attempt.
    host_->Cloudflared.clear();  // hosting starts without a tunnel; the attempt comes after
    ASSERT_EQ(host_->Start(), "");
    host_->Cloudflared = FZ_FAKE_CLOUDFLARED;
    EXPECT_FALSE(host_->tryTunnel()) << c.mode;
    EXPECT_EQ(host_->URLs().count("cloudflare"), 0u) << c.mode;
    EXPECT_FALSE(host_->stun()) << c.mode;
    for (const std::string& line : c.logged)
      EXPECT_TRUE(logged(line)) << line;
    // The attempt's client must be gone within five seconds, even before Stop.
    EXPECT_EQ(standInsAfterTheStop(), 0) << c.mode;
    // The next case's makeHost replaces host_, so each host is stopped first.
    host_->Stop();
  }
}

}  // namespace
}  // namespace fz
