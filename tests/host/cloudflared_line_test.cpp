// What the host takes from cloudflared's lines.
#include <gtest/gtest.h>

#include "host/cloudflared_line.h"
#include "host/media_api.h"
#include "host/ports.h"

namespace fz {
namespace {

// One line of cloudflared output and what readCloudflaredLine should take from it: the tunnel
// address, whether a connection was registered, and a line to pass to the log.
struct LineCase {
  const char* name;
  std::string line;
  std::string url;
  bool registered;
  std::string log;
};

const std::string kDomain = "trycloudflare.com";

TEST(CloudflaredLine, TakesOnlyAQuickTunnelAddress) {
  // An address must be https and a single lowercase label placed directly under the domain, ending
  // there. api.<domain> is passed over for a later address on the same line, a period ending a
  // sentence is dropped, and a 64-character label is refused. An ERR line is logged from its
  // message on, while a line saying 'failed' is logged whole. Binary bytes and a one-megabyte line
  // yield nothing.
  const LineCase cases[] = {
      {"box", "INF |  https://quiet-river-42.trycloudflare.com  |",
       "https://quiet-river-42.trycloudflare.com", false, ""},
      {"api host", "INF Requesting new quick Tunnel on https://api.trycloudflare.com...", "", false,
       ""},
      {"api then tunnel", "https://api.trycloudflare.com https://ab-1.trycloudflare.com",
       "https://ab-1.trycloudflare.com", false, ""},
      {"capitals", "INF |  https://Quiet-River.trycloudflare.com  |", "", false, ""},
      {"dots in the label", "INF |  https://a.b.trycloudflare.com  |", "", false, ""},
      {"another domain", "INF |  https://quiet.example.com  |", "", false, ""},
      {"longer domain", "https://quiet.trycloudflare.com.evil.example", "", false, ""},
      {"domain prefix", "https://quiet.trycloudflare.comx", "", false, ""},
      {"sentence end", "Visit https://quiet.trycloudflare.com.", "https://quiet.trycloudflare.com",
       false, ""},
      {"http", "http://quiet.trycloudflare.com", "", false, ""},
      {"label too long", "https://" + std::string(64, 'a') + ".trycloudflare.com", "", false, ""},
      {"registered", "2024-01-01T00:00:00Z INF Registered tunnel connection connIndex=0", "", true,
       ""},
      {"error", "2024-01-01T00:00:00Z ERR Failed to dial a quic connection error=\"timeout\"", "",
       false, "cloudflared: Failed to dial a quic connection error=\"timeout\""},
      {"failed", "2024-01-01T00:00:00Z WRN Connection failed to register", "", false,
       "cloudflared: 2024-01-01T00:00:00Z WRN Connection failed to register"},
      {"quiet", "2024-01-01T00:00:00Z INF Starting tunnel", "", false, ""},
      {"binary", std::string("\x00\xff\x01https://\x80.trycloudflare.com", 30), "", false, ""},
      {"megabyte", std::string(1 << 20, 'x'), "", false, ""},
  };
  for (const LineCase& c : cases) {
    CloudflaredLine got = readCloudflaredLine(c.line, kDomain);
    EXPECT_EQ(got.url, c.url) << c.name;
    EXPECT_EQ(got.registered, c.registered) << c.name;
    EXPECT_EQ(got.log, c.log) << c.name;
  }
}

// The domain is a parameter: an address under the default domain is refused once another domain is
// set.
TEST(CloudflaredLine, FollowsTheDomainSetting) {
  EXPECT_EQ(readCloudflaredLine("https://abc.tunnels.example.org", "tunnels.example.org").url,
            "https://abc.tunnels.example.org");
  EXPECT_EQ(readCloudflaredLine("https://abc.trycloudflare.com", "tunnels.example.org").url, "");
}

}  // namespace
}  // namespace fz

namespace fz {
namespace {

// The STUN switch counts only a 2xx answer of the media server as taken.
TEST(MediaApi, OnlyA2xxAnswerIsTaken) {
  // Any status from 200 to 299 gives no problem, and any other nonzero status gives 'status N'
  // whatever the body says. Status 0 gives the transport error text, or 'no answer' when that is
  // empty.
  struct Case {
    ApiReply reply;
    std::string problem;
  };
  for (const Case& c : std::vector<Case>{{{200, "", ""}, ""},
                                         {{204, "", ""}, ""},
                                         {{299, "", ""}, ""},
                                         {{302, "", ""}, "status 302"},
                                         {{400, "invalid", ""}, "status 400"},
                                         {{404, "", ""}, "status 404"},
                                         {{500, "", ""}, "status 500"},
                                         {{0, "", "Connection refused"}, "Connection refused"},
                                         {{0, "", ""}, "no answer"}})
    EXPECT_EQ(apiProblem(c.reply), c.problem) << c.reply.status;
}

TEST(MediaApi, NothingListeningIsAProblem) {
  // Nothing listens on freePort's port, so the call gets no answer and comes back with status 0.
  ApiReply got = mediaApi(freePort(), "PATCH", "/v3/config/global/patch", "{}");
  EXPECT_EQ(got.status, 0);
  EXPECT_NE(apiProblem(got), "");
}

}  // namespace
}  // namespace fz
