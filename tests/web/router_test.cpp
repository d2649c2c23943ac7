// The key guard and the routes, as a table of requests and answers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"
#include "web/feeds.h"
#include "web/guest_files.h"
#include "web/router.h"

namespace fz {
namespace {
namespace http = boost::beast::http;

// The key guards every route and is also written into the viewer page in place of {{KEY}}.
constexpr const char* kKey = "AbCdEfGhIjKlMnOpQrStUv";

// Each test gets a fresh temporary tree of guest files: the viewer page, host and library assets,
// app scripts, and office files, including a readme the office route must not serve.
class RouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto write = [&](const std::string& name, const std::string& content) {
      std::filesystem::path path = dir_.path() / name;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path) << content;
    };
    write("viewer.html", "<script>window.FIZZMOOT_BASE='/{{KEY}}';</script>{{KEY}}");
    write("host.js", "// script");
    write("host.css", "body{}");
    write("assets/hls.min.js", "// hls");
    write("apps/lib.js", "// lib");
    write("apps/poll.js", "// poll");
    write("office/editor/base.mjs", "// base");
    write("office/fonts/serif.woff2", "wOF2");
    write("office/readme.md", "# not served");
    files_ = std::make_unique<GuestFiles>(dir_.path().string());
    // One subtitle track for token 1700 at index 0 holds a single cue from 1.5 to 2.25 s. The subs
    // route answers it as a JSON array of [start, end, text] rows.
    feeds_.setSubtitles("1700", {SubTrack{"0", "English", "en", true, {{1.5, 2.25, "Hi"}}}});
  }

  // prepare_payload sets Content-Length from the body before routing. The context is rebuilt on
  // each call, so a test may change full_ or scripts_ first. The tests show HLS going to the
  // second media port, 1002, and WebRTC to the third, 1003.
  RouteAction route(http::verb method, const std::string& target, std::string body = "") {
    HttpRequest request{method, target, 11};
    request.body() = std::move(body);
    request.prepare_payload();
    RouteContext context{kKey, *files_, feeds_, MediaPorts{1001, 1002, 1003}, full_, 0, scripts_};
    return routeRequest(request, context);
  }

  test::TempDir dir_;
  std::unique_ptr<GuestFiles> files_;
  Feeds feeds_;
  bool full_ = false;
  // Only poll passes this check. werewolf has neither a script name here nor a file, and it is
  // refused.
  std::function<bool(std::string_view)> scripts_ = [](std::string_view name) {
    return name == "poll";
  };
};

struct Case {
  http::verb method;
  std::string target;
  int status;
  std::string body;  // expected body, or "" to skip the check
};

TEST_F(RouterTest, AnswersTheTableOfRequests) {
  std::string k = std::string("/") + kKey;
  std::vector<Case> cases = {
      {http::verb::get, k + "/", 200,
       std::string("<script>window.FIZZMOOT_BASE='") + k + "';</script>" + kKey},
      {http::verb::get, k + "/assets/host.js", 200, "// script"},
      {http::verb::get, k + "/assets/hls.min.js", 200, "// hls"},
      {http::verb::get, k + "/assets/viewer.html", 404, "404 page not found"},
      {http::verb::get, k + "/assets/icon.png", 404, "404 page not found"},
      {http::verb::get, k + "/apps/lib", 200, "// lib"},
      {http::verb::get, k + "/apps/lib.js", 200, "// lib"},
      {http::verb::get, k + "/apps/poll.js", 200, "// poll"},
      {http::verb::get, k + "/apps/werewolf.js", 404, "404 page not found"},
      {http::verb::get, k + "/nothing", 404, "404 page not found"},
      {http::verb::get, k + "/doc", 404, "404 page not found"},
      {http::verb::get, k + "/doc/1/2", 404, "404 page not found"},
      {http::verb::post, k + "/doc/123", 405, "Method Not Allowed\n"},
      // The office viewer's files by extension only.
      {http::verb::get, k + "/office/editor/base.mjs", 200, "// base"},
      {http::verb::get, k + "/office/fonts/serif.woff2", 200, "wOF2"},
      {http::verb::get, k + "/office/readme.md", 404, "404 page not found"},
      {http::verb::get, k + "/office/editor/missing.js", 404, "404 page not found"},
      {http::verb::get, k + "/office/editor/%2e%2e/%2e%2e/viewer.js", 404, "404 page not found"},
      {http::verb::get, k + "/office/", 404, "404 page not found"},
      {http::verb::get, k + "/subs/1700/0", 200, "[[1.5,2.25,\"Hi\"]]\n"},
      {http::verb::get, k + "/subs/1699/0", 404, "404 page not found"},
      {http::verb::get, k + "/subs/1700/1", 404, "404 page not found"},
      // The guard: wrong keys, prefixes, case, path tricks.
      {http::verb::get, "/", 404, "404 page not found"},
      {http::verb::get, "/wrong/", 404, "404 page not found"},
      {http::verb::get, k.substr(0, k.size() - 1) + "/", 404, "404 page not found"},
      {http::verb::get, "/abCdEfGhIjKlMnOpQrStUv/", 404, "404 page not found"},
      {http::verb::get, k + "x/", 404, "404 page not found"},
      {http::verb::get, k + "/assets/../viewer.html", 404, "404 page not found"},
      {http::verb::get, k + "/assets/..%2Fviewer.html", 404, "404 page not found"},
      {http::verb::get, k + "/assets%2Fhost.js", 404, "404 page not found"},
      {http::verb::get, k + "//assets/host.js", 404, "404 page not found"},
      {http::verb::get, k + "/assets/%zz", 404, "404 page not found"},
      {http::verb::get, k + "/" + std::string(5000, 'a'), 404, "404 page not found"},
      // Methods.
      {http::verb::post, k + "/", 405, "Method Not Allowed\n"},
      {http::verb::get, k + "/whep", 405, "Method Not Allowed\n"},
      {http::verb::post, k + "/whep/abc", 405, "Method Not Allowed\n"},
      {http::verb::post, k + "/call/send/XYZ", 404, "404 page not found"},
      {http::verb::post, k + "/call/send/0123456789abcdef0123456789ABCDEF", 404, ""},
      {http::verb::post, k + "/call/hear/0123456789abcdef0123456789abcde", 404, ""},
      {http::verb::post, k + "/call/hear/0123456789abcdef0123456789abcdeg", 404, ""},
      // Pictures: ids exactly as the store gives them.
      {http::verb::get, k + "/img", 405, "Method Not Allowed\n"},
      {http::verb::get, k + "/grab", 405, "Method Not Allowed\n"},
      {http::verb::post, k + "/img/0123456789abcdef", 405, "Method Not Allowed\n"},
      {http::verb::get, k + "/img/0123456789ABCDEF", 404, "404 page not found"},
      {http::verb::get, k + "/img/0123456789abcde", 404, "404 page not found"},
      {http::verb::get, k + "/img/0123456789abcdef0", 404, "404 page not found"},
      {http::verb::get, k + "/img/asset:0123456789abcdef", 404, "404 page not found"},
      {http::verb::get, k + "/img/%30123456789abcdef", 404, "404 page not found"},
      {http::verb::get, k + "/img/..", 404, "404 page not found"},
      {http::verb::get, k + "/img/", 404, "404 page not found"},
  };
  // Every row must be answered at once with an HttpResponse. A row that routed to a proxy, upgrade
  // or fetch action fails the ASSERT.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(http::to_string(c.method)) + " " + c.target);
    auto action = route(c.method, c.target);
    auto* response = std::get_if<HttpResponse>(&action);
    ASSERT_NE(response, nullptr);
    EXPECT_EQ(response->result_int(), c.status);
    if (!c.body.empty()) {
      EXPECT_EQ(response->body(), c.body);
    }
  }
}

// The bare key redirects to the key with a trailing slash. A method a route does not take gets an
// Allow header listing the ones it does: GET and HEAD for the page, DELETE and PATCH for a WHEP
// session. HEAD of an asset still reports its full content type.
TEST_F(RouterTest, RedirectsTheKeyAloneAndNamesAllowedMethods) {
  auto redirect = std::get<HttpResponse>(route(http::verb::get, std::string("/") + kKey));
  EXPECT_EQ(redirect.result_int(), 302);
  EXPECT_EQ(redirect[http::field::location], std::string("/") + kKey + "/");

  auto page = std::get<HttpResponse>(route(http::verb::delete_, std::string("/") + kKey + "/"));
  EXPECT_EQ(page[http::field::allow], "GET, HEAD");
  auto session =
      std::get<HttpResponse>(route(http::verb::get, std::string("/") + kKey + "/whep/x"));
  EXPECT_EQ(session[http::field::allow], "DELETE, PATCH");

  auto head =
      std::get<HttpResponse>(route(http::verb::head, std::string("/") + kKey + "/assets/host.css"));
  EXPECT_EQ(head.result_int(), 200);
  EXPECT_EQ(head[http::field::content_type], "text/css; charset=utf-8");
}

// While full_ is set, the page answers 503 with the full message instead, and that page never
// contains the key.
TEST_F(RouterTest, ServesThePartyFullPageWhileTheChatIsFull) {
  full_ = true;
  auto page = std::get<HttpResponse>(route(http::verb::get, std::string("/") + kKey + "/"));
  EXPECT_EQ(page.result_int(), 503);
  EXPECT_NE(page.body().find("Sorry, the party is full.<br>Try again later."), std::string::npos);
  EXPECT_EQ(page.body().find(kKey), std::string::npos);
}

// Routes that need the network, the chat or a store come back as actions for the caller rather
// than as answers. WebRTC requests keep their body and go to /live/whep plus any session id. A
// call's hear path is rebuilt from the voice name, and send uses whip. Picture ids drop the query,
// and HEAD reaches the same fetch. HLS appends cookieCheck=1 after the guest's query.
TEST_F(RouterTest, SendsProxyStatusAndChatRoutesOn) {
  std::string k = std::string("/") + kKey;
  EXPECT_TRUE(std::holds_alternative<StatusCall>(route(http::verb::get, k + "/status")));
  EXPECT_TRUE(std::holds_alternative<ChatUpgrade>(route(http::verb::get, k + "/ws")));

  auto whep = std::get<ProxyCall>(route(http::verb::post, k + "/whep", "v=0"));
  EXPECT_EQ(whep.kind, ProxyCall::Kind::webRtc);
  EXPECT_EQ(whep.port, 1003);
  EXPECT_EQ(whep.forward.target(), "/live/whep");
  EXPECT_EQ(whep.forward.body(), "v=0");

  auto patch = std::get<ProxyCall>(route(http::verb::patch, k + "/whep/s1"));
  EXPECT_EQ(patch.forward.target(), "/live/whep/s1");

  // The voice here is 32 lowercase hex characters, the only form callName takes.
  std::string voice = "0123456789abcdef0123456789abcdef";
  auto hear = std::get<ProxyCall>(route(http::verb::delete_, k + "/call/hear/" + voice + "/s2"));
  EXPECT_EQ(hear.forward.target(), "/call-" + voice + "/whep/s2");

  auto send = std::get<ProxyCall>(route(http::verb::post, k + "/call/send/" + voice));
  EXPECT_EQ(send.where.endpoint, "whip");
  EXPECT_NE(send.where.pathName, "call-" + voice);  // the secret itself never names the path

  EXPECT_TRUE(std::holds_alternative<PictureUpload>(route(http::verb::post, k + "/img", "x")));
  EXPECT_TRUE(std::holds_alternative<FrameGrab>(route(http::verb::post, k + "/grab")));
  auto fetch = std::get<PictureFetch>(route(http::verb::get, k + "/img/0123456789abcdef?x=%41"));
  EXPECT_EQ(fetch.id, "0123456789abcdef");
  EXPECT_TRUE(
      std::holds_alternative<PictureFetch>(route(http::verb::head, k + "/img/0123456789abcdef")));

  EXPECT_EQ(std::get<DocFetch>(route(http::verb::get, k + "/doc/1700000000000?x=1")).token,
            "1700000000000");
  EXPECT_TRUE(std::holds_alternative<DocFetch>(route(http::verb::head, k + "/doc/17")));
  auto font = std::get<HttpResponse>(route(http::verb::get, k + "/office/fonts/serif.woff2"));
  EXPECT_EQ(font[http::field::content_type], "font/woff2");

  auto hls = std::get<ProxyCall>(route(http::verb::get, k + "/hls/index.m3u8?_HLS_msn=4"));
  EXPECT_EQ(hls.kind, ProxyCall::Kind::hls);
  EXPECT_EQ(hls.port, 1002);
  EXPECT_EQ(hls.forward.target(), "/live/index.m3u8?_HLS_msn=4&cookieCheck=1");
}

}  // namespace
}  // namespace fz

namespace fz {
namespace {

// POST /read decodes the name and app parameters and ignores any others, and GET gets 405. A data
// page needs a token followed by a slash, and whatever comes after passes to the DataPage,
// including a query or a .json name. A missing slash, an empty token and dot segments, plain or
// encoded, all give 404.
TEST_F(RouterTest, ReadsPostedDocumentsAndAsksForDatabasePages) {
  std::string base = std::string("/") + kKey;
  RouteAction read = route(http::verb::post, base + "/read?name=My%20talk.pptx&app=deck&x=1", "b");
  ASSERT_TRUE(std::holds_alternative<ReadPost>(read));
  EXPECT_EQ(std::get<ReadPost>(read).name, "My talk.pptx");
  EXPECT_EQ(std::get<ReadPost>(read).app, "deck");
  RouteAction get = route(http::verb::get, base + "/read?name=a.md");
  ASSERT_TRUE(std::holds_alternative<HttpResponse>(get));
  EXPECT_EQ(std::get<HttpResponse>(get).result_int(), 405);

  for (std::string target :
       {"/data/171/", "/data/171/films/films?_sort=year", "/data/171/x.json"}) {
    RouteAction page = route(http::verb::get, base + target);
    ASSERT_TRUE(std::holds_alternative<DataPage>(page)) << target;
    EXPECT_EQ(std::get<DataPage>(page).token, "171") << target;
  }
  // Places that would leave the database's pages reach no route.
  for (std::string target : {"/data/171", "/data//x", "/data/171/../../", "/data/171/%2e%2e/x"}) {
    RouteAction page = route(http::verb::get, base + target);
    ASSERT_TRUE(std::holds_alternative<HttpResponse>(page)) << target;
    EXPECT_EQ(std::get<HttpResponse>(page).result_int(), 404) << target;
  }
}

}  // namespace
}  // namespace fz
