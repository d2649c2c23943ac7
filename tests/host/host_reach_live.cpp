// Hosting behind the fake router: the ports it maps, the links and the problem the host
// offers, the media server's configuration and WHEP answers, and the removals at Stop.
// Runs only behind tests/support/router_netns.sh.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "host/host.h"
#include "host/ports.h"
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

struct ReachCase {
  std::string name;
  std::vector<std::string> flags;
  bool internet;         // an internet link and the address in the configuration
  std::string problem;   // empty: none
  std::string mapOp;     // how the router logs a mapping ("map", "AddPortMapping")
  std::string removeOp;  // and a removal
};

void PrintTo(const ReachCase& c, std::ostream* out) {
  *out << c.name;
}

const ReachCase kCases[] = {
    {"natpmp", {}, true, "", "map", "map"},
    {"upnp", {"--pmp", "off", "--upnp", "ok"}, true, "", "AddPortMapping", "DeletePortMapping"},
    {"cgnat",
     {"--outside", "100.64.1.2"},
     false,
     "The router's outside address is 100.64.1.2, which is not public: your ISP (or another "
     "router) sits in front of it (CGNAT or double NAT). Friends outside can't reach you "
     "directly.",
     "map",
     "map"},
    // One refused port is enough to keep guests from reaching us directly.
    {"refused",
     {"--pmp", "refuse"},
     false,
     "The router (NAT-PMP) refused to forward TCP 8765.",
     "map",
     "map"},
};

class HostReach : public ::testing::TestWithParam<ReachCase> {
 protected:
  static void SetUpTestSuite() {
    clip_ = new test::TempDir;
    std::string path = *clip_ / "standby.mp4";
    ASSERT_TRUE(
        test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x180:rate=30:duration=2", "-c:v",
                      "libx264", "-profile:v", "main", "-bf", "0", "-g", "30", path}));
    standby_ = readFile(path);
  }
  static void TearDownTestSuite() { delete clip_; }
  void SetUp() override {
    ASSERT_TRUE(test::behindFakeRouter()) << "run under router_netns.sh";
    tmp_ = *clip_ / GetParam().name;
    fs::create_directories(tmp_);
    setenv("TMPDIR", tmp_.c_str(), 1);
  }

  // The one host folder's configuration.
  std::string config() {
    for (const auto& entry : fs::directory_iterator(tmp_))
      if (entry.path().filename().string().rfind("fizzmoot-host-", 0) == 0)
        return readFile(entry.path() / "mediamtx.yml");
    return "";
  }

  static inline test::TempDir* clip_ = nullptr;
  static inline std::string standby_;
  std::string tmp_;
};

TEST_P(HostReach, MapsBeforeTheMediaServerAndOffersWhatTheRouterAllows) {
  const ReachCase& c = GetParam();
  test::FakeRouter router(c.flags);
  ASSERT_TRUE(router.ready());

  Host host;
  std::mutex mu;
  std::vector<std::string> lines;
  host.Log = [&](const std::string& line) {
    std::lock_guard lock(mu);
    lines.push_back(line);
  };
  host.MediaMTX = mediaServer();
  host.HTTPPort = 8765;
  host.ICEPort = 8189;
  host.MapPorts = true;
  host.Sandbox = false;
  host.Standby = standby_;
  ASSERT_EQ(host.Start(), "");

  const std::string key = host.Key();
  std::map<std::string, std::string> urls = host.URLs();
  EXPECT_EQ(urls["lan"], "http://192.0.2.2:8765/" + key + "/");
  if (c.internet) {
    EXPECT_EQ(urls["internet"], "http://192.88.99.7:8765/" + key + "/");
    EXPECT_EQ(host.Problem(), "");
    std::lock_guard lock(mu);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        std::string("Ports open via ") + (c.mapOp == "map" ? "NAT-PMP" : "UPnP") +
                            "; public address 192.88.99.7."),
              lines.end());
  } else {
    EXPECT_EQ(urls.count("internet"), 0u);
    EXPECT_EQ(host.Problem(), c.problem);
  }
  std::string yml = config();
  EXPECT_NE(yml.find(c.internet ? "webrtcAdditionalHosts: [\"192.88.99.7\"]\n"
                                : "webrtcAdditionalHosts: []\n"),
            std::string::npos)
      << yml;

  // The mappings were asked for before the media server started: the router saw them all
  // by the time Start returned.
  auto of = [&](const std::string& op, bool removal) {
    int n = 0;
    for (const Json& r : router.requests()) {
      if (r.value("op", "") != op) continue;
      bool zero = r.value("lifetime", 1) == 0;
      if (op == "map" && zero != removal) continue;
      ++n;
    }
    return n;
  };
  EXPECT_GE(of(c.mapOp, false), 3);

  test::HttpReply answer =
      test::httpCall(host.ports().webrtc, "POST", "/live/whep", test::kChromeOffer,
                     {{"Content-Type", "application/sdp"}});
  EXPECT_EQ(answer.status, 201) << answer.body;
  bool outsideCandidate = answer.body.find(" 192.88.99.7 ") != std::string::npos;
  EXPECT_EQ(outsideCandidate, c.internet) << answer.body;

  host.Stop();
  if (c.name == "refused") {
    EXPECT_EQ(of(c.removeOp, true), 0);  // nothing was mapped
  } else {
    EXPECT_EQ(of(c.removeOp, c.removeOp == "map"), 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Routers, HostReach, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReachCase>& info) {
                           return info.param.name;
                         });

}  // namespace
}  // namespace fz
