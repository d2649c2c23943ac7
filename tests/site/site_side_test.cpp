// The site process's side, run in this process over socket pairs: it starts only when it
// can't read the canary, serves guests on the socket it was handed, follows what it is told,
// and sends its events back.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "site/process/rpc.h"
#include "site/process/site_side.h"
#include "support/http_get.h"
#include "support/temp_dir.h"

namespace fz {
namespace {

using namespace std::chrono_literals;

int listenOnLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
  EXPECT_EQ(::listen(fd, 16), 0);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  port = ntohs(address.sin_port);
  return fd;
}

// Runs SiteSide on its own thread with four descriptors. These are a loopback listener for guests,
// a stream pair for the Site calls made to it, a stream pair on which it makes Mac calls back, and
// a datagram pair for handed files.
class SiteSideTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int listener = listenOnLoopback(port_);
    int site[2], mac[2], files[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, site), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, mac), 0);
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, files), 0);
    files_ = files[0];
    calls_ = std::make_unique<RpcClient>(site[0]);
    macFd_ = mac[0];
    // Serves the Mac calls the site makes. It records each Mac.Event under mu_, so eventSeen can
    // read the list from the test thread, and answers every call with X false.
    mac_ = std::thread([this] {
      serveRpc(
          macFd_,
          [this](const std::string& method, const Json& arg) {
            std::lock_guard lock(mu_);
            if (method == "Mac.Event") events_.push_back(arg);
            return RpcResult{Json{{"X", false}}, ""};
          },
          true);
    });
    // The descriptors are copied into the task. The int that run returns is what TearDown expects
    // to be 0.
    side_ = std::async(std::launch::async, [=] {
      SiteSide side(listener, site[1], mac[1], files[1]);
      return side.run();
    });
  }

  void TearDown() override {
    // The site must end and return 0 first. Then the Mac server is shut down so its serveRpc
    // returns before the join, and its descriptor is closed only after that.
    calls_.reset();  // closing our end ends the site
    EXPECT_EQ(side_.get(), 0);
    ::shutdown(macFd_, SHUT_RDWR);
    mac_.join();
    ::close(macFd_);
    ::close(files_);
  }

  // Key partykey forms the first part of every guest URL. The ports are placeholders, and Canary
  // is the path the site must fail to read before it agrees to start.
  SiteSetup setup(const std::string& canary) {
    SiteSetup s;
    s.Key = "partykey";
    s.Ports = {{"api", 1}, {"hls", 2}, {"webrtc", 3}};
    s.Canary = canary;
    return s;
  }

  // Polls up to 100 times, 20 ms apart, which is about two seconds, because events arrive on the
  // Mac server thread. The lock is released during each sleep so that thread can add events.
  bool eventSeen(const std::string& kind, const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      {
        std::lock_guard lock(mu_);
        for (const Json& e : events_)
          if (e.value("Kind", "") == kind && e.value("Text", "") == text) return true;
      }
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  test::TempDir dir_;
  int port_ = 0;
  int files_ = -1;
  int macFd_ = -1;
  std::unique_ptr<RpcClient> calls_;
  std::thread mac_;
  std::future<int> side_;
  std::mutex mu_;
  std::vector<Json> events_;
};

TEST_F(SiteSideTest, ACanaryItCanReadStopsIt) {
  std::string canary = dir_.write("outside", "the site must not be able to read this\n");
  // Before a successful start every Tell is refused with not started. A canary the site can read
  // shows it is not confined, so the start is refused. The path named unreadable was never written
  // and cannot be read, so the following start succeeds.
  EXPECT_EQ(calls_->call("Site.Tell", toJson(plainTell("nosubs"))).error, "not started");
  EXPECT_EQ(calls_->call("Site.Start", toJson(setup(canary))).error,
            "it isn't in its sandbox, and won't answer strangers without one");
  // Refused, it serves nothing; a start it can pass still works.
  ASSERT_EQ(calls_->call("Site.Start", toJson(setup(dir_ / "unreadable"))).error, "");
  EXPECT_EQ(test::httpGet(port_, "/partykey/status").status, 200);
}

TEST_F(SiteSideTest, ServesGuestsWhatItIsTold) {
  // A second start is refused even with an identical setup, and a key other than partykey gets
  // 404.
  ASSERT_EQ(calls_->call("Site.Start", toJson(setup(dir_ / "unreadable"))).error, "");
  EXPECT_EQ(calls_->call("Site.Start", toJson(setup(dir_ / "unreadable"))).error,
            "started already");
  EXPECT_EQ(test::httpGet(port_, "/wrongkey/status").status, 404);

  SubTrack english{"0", "English", "en", true, {{1, 2.5, "Hello"}}};
  ASSERT_EQ(calls_->call("Site.Tell", toJson(subsTell("tok", {english}))).error, "");
  ASSERT_EQ(calls_->call("Site.Tell", toJson(positionTell("tok", 42))).error, "");
  ScheduleRow row{"Movie", 5400, std::nullopt, std::nullopt, false, true};
  ASSERT_EQ(calls_->call("Site.Tell", toJson(scheduleTell({row}))).error, "");
  // An unknown Do is accepted without error, and the state told before it still shows in the
  // status.
  ASSERT_EQ(calls_->call("Site.Tell", toJson(plainTell("no such thing"))).error, "");

  test::HttpAnswer status = test::httpGet(port_, "/partykey/status");
  ASSERT_EQ(status.status, 200);
  Json j = Json::parse(status.body);
  EXPECT_EQ(j["subs"]["token"], "tok") << status.body;
  EXPECT_EQ(j["schedule"]["rows"][0]["title"], "Movie") << status.body;
  // The clock keeps moving after position 42 is told, so the status may differ by up to 2 seconds.
  EXPECT_NEAR(j["clock"]["position"].get<double>(), 42, 2) << status.body;
  test::HttpAnswer cues = test::httpGet(port_, "/partykey/subs/tok/0");
  ASSERT_EQ(cues.status, 200);
  EXPECT_NE(cues.body.find("Hello"), std::string::npos) << cues.body;

  // nosubs drops the tracks, so the same cue URL that served Hello now gives 404.
  ASSERT_EQ(calls_->call("Site.Tell", toJson(plainTell("nosubs"))).error, "");
  EXPECT_EQ(test::httpGet(port_, "/partykey/subs/tok/0").status, 404);
}

}  // namespace
}  // namespace fz
