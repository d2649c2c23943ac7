// The key guard's pieces: the key compare, the body limits, the path splitting.
#include <gtest/gtest.h>

#include "web/guard.h"
#include "web/path_segments.h"
#include "web/status.h"

namespace fz {
namespace {
namespace http = boost::beast::http;

// keyMatches wants the whole key with its case, so a prefix, a longer string or a changed case all
// fail. An empty expected key fails even against an empty guess. passesGuard looks only at the
// first path segment, so the key deeper in the path does not pass.
TEST(Guard, ComparesTheWholeKey) {
  EXPECT_TRUE(keyMatches("AbC", "AbC"));
  EXPECT_FALSE(keyMatches("Ab", "AbC"));
  EXPECT_FALSE(keyMatches("abC", "AbC"));
  EXPECT_FALSE(keyMatches("AbCd", "AbC"));
  EXPECT_FALSE(keyMatches("", ""));  // not hosting: nothing passes
  EXPECT_TRUE(passesGuard("/AbC/x/y?z=1", "AbC"));
  EXPECT_FALSE(passesGuard("/x/AbC/", "AbC"));
}

// The limit follows the last path segment with the query dropped. img and read get their own
// larger limits, and any other ending gets 65'536, including /k/img/3, whose last segment is 3.
TEST(Guard, ChoosesTheBodyLimitByTheEndOfThePath) {
  EXPECT_EQ(bodyLimitFor("/k/img"), 10'485'760u);
  EXPECT_EQ(bodyLimitFor("/k/read?x=1"), 33'554'432u);
  EXPECT_EQ(bodyLimitFor("/k/whep"), 65'536u);
  EXPECT_EQ(bodyLimitFor("/k/img/3"), 65'536u);
}

TEST(Guard, SetsTheFixedHeaders) {
  HttpResponse response = notFound();
  setFixedHeaders(response);
  EXPECT_EQ(response[http::field::cache_control], "no-store");
  EXPECT_EQ(response["X-Robots-Tag"], "noindex, nofollow, noarchive");
  EXPECT_EQ(response["Referrer-Policy"], "no-referrer");
  EXPECT_EQ(response.body(), "404 page not found");
}

// Splitting keeps a trailing empty segment, decodes each segment and drops the query. An empty
// target, a missing leading slash, an empty inner segment, a dot segment even when
// percent-encoded, an encoded slash, an encoded NUL and a cut-short escape all give no result.
TEST(PathSegments, DecodesAndRefusesTricks) {
  EXPECT_EQ(*splitPath("/k/"), (std::vector<std::string>{"k", ""}));
  EXPECT_EQ(*splitPath("/k/a%20b?q"), (std::vector<std::string>{"k", "a b"}));
  for (const char* bad :
       {"", "k/", "/k//a", "/k/./a", "/k/../a", "/k/%2e%2e/a", "/k/a%2Fb", "/k/a%00", "/k/%4"}) {
    EXPECT_FALSE(splitPath(bad)) << bad;
  }
}

// standbyFrom is true only for a 200 whose online is the boolean false. statusJson keeps the given
// keys in their order and appends standby, viewers and iceServers, and an empty ICE URL gives an
// empty list.
TEST(Status, ReadsTheMediaServersDescription) {
  auto answer = [](http::status status, std::string body) {
    HttpResponse response{status, 11};
    response.body() = std::move(body);
    return std::optional<HttpResponse>(response);
  };
  EXPECT_TRUE(standbyFrom(answer(http::status::ok, R"({"online":false})")));
  EXPECT_FALSE(standbyFrom(answer(http::status::ok, R"({"online":true})")));
  EXPECT_FALSE(standbyFrom(answer(http::status::ok, R"({"online":"no"})")));
  EXPECT_FALSE(standbyFrom(answer(http::status::not_found, R"({"online":false})")));
  EXPECT_FALSE(standbyFrom(std::nullopt));
  EXPECT_EQ(webRtcReaders(answer(http::status::ok,
                                 R"({"readers":[{"type":"webRTCSession"},{"type":"hlsMuxer"},)"
                                 R"({"type":"webRTCSession"},3]})")),
            2);
  Json status = statusJson(Json{{"subs", 1}, {"clock", nullptr}, {"schedule", 2}, {"doc", 3}}, true,
                           4, "stun:stun.example:3478");
  EXPECT_EQ(status.dump(),
            R"({"subs":1,"clock":null,"schedule":2,"doc":3,"standby":true,"viewers":4,)"
            R"("iceServers":[{"urls":"stun:stun.example:3478"}]})");
  EXPECT_EQ(statusJson(Json::object(), false, 0, "")["iceServers"].dump(), "[]");
}

}  // namespace
}  // namespace fz
