// What the proxies send to the media server and what guests get back.
#include <gtest/gtest.h>

#include "web/call_name.h"
#include "web/proxy_rules.h"

namespace fz {
namespace {
namespace http = boost::beast::http;

// A location under the family's media path is turned back into the guest route under the key, and
// any other location passes unchanged. For a call, the voice moves from the path name into the
// route, so /call-<voice>/whep/9 becomes /K/call/hear/<voice>/9.
TEST(ProxyRules, RewritesTheLocationBackToTheGuestRoute) {
  auto live = *webRtcWhere(WebRtcFamily::playback, "");
  EXPECT_EQ(rewriteLocation("/live/whep/3f2a", live, "KEY"), "/KEY/whep/3f2a");
  EXPECT_EQ(rewriteLocation("/other/place", live, "KEY"), "/other/place");

  std::string voice = "0123456789abcdef0123456789abcdef";
  auto hear = *webRtcWhere(WebRtcFamily::callHear, voice);
  EXPECT_EQ(rewriteLocation("/call-" + voice + "/whep/9", hear, "K"),
            "/K/call/hear/" + voice + "/9");
}

// The forwarded request goes to the loopback address on the given port and carries the guest's
// body. Of the guest's headers only Content-Type and If-Match go along, so the cookie, the
// credentials and the guest's Host stay behind.
TEST(ProxyRules, ForwardsOnlyContentTypeAndIfMatch) {
  HttpRequest guest{http::verb::patch, "/K/whep/abc", 11};
  guest.set(http::field::content_type, "application/trickle-ice-sdpfrag");
  guest.set(http::field::if_match, "*");
  guest.set(http::field::cookie, "secret=1");
  guest.set(http::field::authorization, "Basic eDp5");
  guest.set(http::field::host, "guest.example:8765");
  guest.body() = "a=candidate";
  auto forward = webRtcForward(guest, *webRtcWhere(WebRtcFamily::playback, ""), "abc", 4000);
  EXPECT_EQ(forward.target(), "/live/whep/abc");
  EXPECT_EQ(forward[http::field::host], "127.0.0.1:4000");
  EXPECT_EQ(forward[http::field::content_type], "application/trickle-ice-sdpfrag");
  EXPECT_EQ(forward[http::field::if_match], "*");
  EXPECT_EQ(forward.count(http::field::cookie), 0u);
  EXPECT_EQ(forward.count(http::field::authorization), 0u);
  EXPECT_EQ(forward.body(), "a=candidate");
}

// From the upstream answer, the type, ETag and Accept-Patch pass, and Location is rewritten to the
// guest route. Server, Set-Cookie and the CORS header are dropped. keep matches names regardless
// of case, both for known fields and for custom ones like X-Other.
TEST(ProxyRules, KeepsOnlyTheListedAnswerHeaders) {
  HttpResponse upstream{http::status::created, 11};
  upstream.set(http::field::content_type, "application/sdp");
  upstream.set(http::field::etag, "\"x\"");
  upstream.set(http::field::link, "<stun:a>; rel=\"ice-server\"");
  upstream.set("Accept-Patch", "application/trickle-ice-sdpfrag");
  upstream.set(http::field::location, "/live/whep/abc");
  upstream.set(http::field::server, "media");
  upstream.set(http::field::set_cookie, "a=b");
  upstream.set(http::field::access_control_allow_origin, "*");
  HttpResponse out;
  shapeWebRtcHeaders(upstream, out, *webRtcWhere(WebRtcFamily::playback, ""), "KEY");
  EXPECT_EQ(out[http::field::content_type], "application/sdp");
  EXPECT_EQ(out[http::field::etag], "\"x\"");
  EXPECT_EQ(out["Accept-Patch"], "application/trickle-ice-sdpfrag");
  EXPECT_EQ(out[http::field::location], "/KEY/whep/abc");
  EXPECT_EQ(out.count(http::field::server), 0u);
  EXPECT_EQ(out.count(http::field::set_cookie), 0u);
  EXPECT_EQ(out.count(http::field::access_control_allow_origin), 0u);

  http::fields fields;
  fields.set(http::field::content_type, "x");
  fields.set(http::field::server, "y");
  fields.set("X-Other", "z");
  keep(fields, {"content-type", "X-OTHER"});
  EXPECT_EQ(fields.count(http::field::server), 0u);
  EXPECT_EQ(fields["X-Other"], "z");
  EXPECT_EQ(fields[http::field::content_type], "x");
}

// Secure, SameSite=None and Partitioned are removed whatever their case or spacing, and the other
// attributes keep their separators. SameSite=Lax is appended in every case here, even after an
// existing SameSite=Strict.
TEST(ProxyRules, RewritesCookies) {
  struct Case {
    std::string in, out;
  };
  for (const auto& c : std::vector<Case>{
           {"id=1; Secure; SameSite=None; Path=/", "id=1; Path=/; SameSite=Lax"},
           {"id=1;Path=/;  secure ;Max-Age=5", "id=1;Path=/;Max-Age=5; SameSite=Lax"},
           {"id=1; Partitioned; HttpOnly", "id=1; HttpOnly; SameSite=Lax"},
           {"id=1; SameSite=Strict", "id=1; SameSite=Strict; SameSite=Lax"},
       }) {
    EXPECT_EQ(rewriteSetCookie(c.in), c.out) << c.in;
  }
  // Both Set-Cookie headers survive, each rewritten on its own. The type passes and Content-Length
  // is dropped.
  HttpResponse upstream;
  upstream.insert(http::field::set_cookie, "a=1; Secure");
  upstream.insert(http::field::set_cookie, "b=2");
  upstream.set(http::field::content_type, "application/vnd.apple.mpegurl");
  upstream.set(http::field::content_length, "10");
  HttpResponse out;
  shapeHlsHeaders(upstream, out);
  std::vector<std::string> cookies;
  for (const auto& field : out) {
    if (field.name() == http::field::set_cookie) cookies.emplace_back(field.value());
  }
  EXPECT_EQ(cookies, (std::vector<std::string>{"a=1; SameSite=Lax", "b=2; SameSite=Lax"}));
  EXPECT_EQ(out[http::field::content_type], "application/vnd.apple.mpegurl");
  EXPECT_EQ(out.count(http::field::content_length), 0u);
}

// The query is rebuilt sorted by name, with cookieCheck forced to 1 whatever value it had, and
// encoded values such as %26 are kept as written. hlsForward re-encodes the decoded segment name
// under /live/, puts cookieCheck=1 ahead of the guest's cookies and drops the User-Agent.
TEST(ProxyRules, SendsHlsRequestsWithTheCookieCheck) {
  EXPECT_EQ(queryWithCookieCheck(""), "cookieCheck=1");
  EXPECT_EQ(queryWithCookieCheck("_HLS_skip=YES&_HLS_msn=12&cookieCheck=0"),
            "_HLS_msn=12&_HLS_skip=YES&cookieCheck=1");
  EXPECT_EQ(queryWithCookieCheck("a=x+y%26z"), "a=x+y%26z&cookieCheck=1");

  HttpRequest guest{http::verb::get, "/K/hls/seg%201.mp4?x=1", 11};
  guest.set(http::field::cookie, "theme=dark");
  guest.set(http::field::user_agent, "browser");
  auto forward = hlsForward(guest, {"seg 1.mp4"}, 5000);
  EXPECT_EQ(forward.target(), "/live/seg%201.mp4?cookieCheck=1&x=1");
  EXPECT_EQ(forward[http::field::cookie], "cookieCheck=1; theme=dark");
  EXPECT_EQ(forward.count(http::field::user_agent), 0u);

  HttpRequest plain{http::verb::get, "/K/hls/index.m3u8", 11};
  EXPECT_EQ(hlsForward(plain, {"index.m3u8"}, 5000)[http::field::cookie], "cookieCheck=1");
}

// A voice name comes only from 32 lowercase hex characters. It is the same for the same secret,
// differs from the secret, and changes when one character does. Uppercase, a non-hex character or
// 31 characters give none.
TEST(CallName, NamesVoicesOnlyFromWellFormedSecrets) {
  std::string secret = "00112233445566778899aabbccddeeff";
  auto voice = callName(secret);
  ASSERT_TRUE(voice);
  EXPECT_TRUE(isVoiceName(*voice));
  EXPECT_NE(*voice, secret);
  EXPECT_EQ(callName(secret), voice);
  EXPECT_NE(callName("00112233445566778899aabbccddeefe"), voice);
  EXPECT_FALSE(callName("00112233445566778899AABBCCDDEEFF"));
  EXPECT_FALSE(callName("00112233445566778899aabbccddeefg"));
  EXPECT_FALSE(callName("00112233445566778899aabbccddeef"));
}

}  // namespace
}  // namespace fz
