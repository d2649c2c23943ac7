/*
 * Tests the HTTP routes the shell serves to its page under a token path: the embedded frontend
 * files, bound calls, dialog answers, menu runs and the events WebSocket. `FakeBindings` and
 * `FakePage` record what reaches them and choose outcomes by name or id. The `RoutesTest` fixture
 * builds requests and passes them through `handleRequest` with its own `Routes`. The tests fix the
 * status for each refusal, require any origin other than the own one to be refused while a missing
 * origin is allowed, and require that no refused request reaches the bindings.
 */
#include "app/shell/routes.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "util/embedded.h"

namespace fz {
namespace {
namespace http = boost::beast::http;

const std::string kToken = "AAAAAAAAAAAAAAAAAAAAAA";
const std::string kOrigin = "http://127.0.0.1:4321";

// Echo returns its arguments, Nothing returns JSON null, Picky throws `invalid_argument` and
// Broken throws `runtime_error`; any other name gives nullopt. Each call is recorded before the
// outcome is chosen.
class FakeBindings : public Bindings {
 public:
  std::vector<std::pair<std::string, Json>> calls;
  std::optional<Json> call(const std::string& name, const Json& args) override {
    calls.emplace_back(name, args);
    if (name == "Echo") return args;
    if (name == "Nothing") return Json();
    if (name == "Picky") throw std::invalid_argument("row must be a number");
    if (name == "Broken") throw std::runtime_error("went wrong");
    return std::nullopt;
  }
};

// Only id 7 is a known question. Menu id 3 runs, 4 is disabled and any other id is unknown, and
// every menu id is recorded whatever the outcome.
class FakePage : public PageRequests {
 public:
  std::vector<std::pair<int64_t, std::optional<std::string>>> answers;
  std::vector<std::string> menuRuns;
  bool answer(int64_t id, const std::optional<std::string>& button) override {
    if (id != 7) return false;
    answers.emplace_back(id, button);
    return true;
  }
  MenuOutcome runMenuItem(const std::string& id) override {
    menuRuns.push_back(id);
    if (id == "3") return MenuOutcome::ran;
    if (id == "4") return MenuOutcome::disabled;
    return MenuOutcome::unknown;
  }
};

class RoutesTest : public ::testing::Test {
 protected:
  FakeBindings bindings;
  FakePage page;
  // The bindings pointer is public on `Routes`, so a test can null it after construction.
  Routes routes{kToken, kOrigin, &bindings, &page};

  // Sends an HTTP/1.1 request and sets Origin only when one is given; `prepare_payload` fills in
  // the body length before `handleRequest` sees the request.
  HttpResponse send(http::verb method, const std::string& target, const std::string& body = "",
                    const std::string& origin = "") {
    HttpRequest request{method, target, 11};
    if (!origin.empty()) request.set(http::field::origin, origin);
    request.body() = body;
    request.prepare_payload();
    return handleRequest(request, routes);
  }
  // `post` always uses the correct token and the own origin, so tests that go through it vary only
  // the path and the body.
  HttpResponse post(const std::string& path, const std::string& body) {
    return send(http::verb::post, "/" + kToken + "/" + path, body, kOrigin);
  }
};

TEST_F(RoutesTest, ServesTheWindowPageAndItsFiles) {
  struct Case {
    std::string path, file, type;
  };
  // An empty path serves index.html, and the query string is dropped before lookup, so app.js?v=2
  // serves app.js.
  const Case cases[] = {
      {"", "index.html", "text/html; charset=utf-8"},
      {"index.html", "index.html", "text/html; charset=utf-8"},
      {"bridge.js", "bridge.js", "text/javascript; charset=utf-8"},
      {"app.js?v=2", "app.js", "text/javascript; charset=utf-8"},
      {"app.css", "app.css", "text/css; charset=utf-8"},
  };
  for (const Case& c : cases) {
    HttpResponse response = send(http::verb::get, "/" + kToken + "/" + c.path);
    ASSERT_EQ(response.result(), http::status::ok) << c.path;
    EXPECT_EQ(response.body(), *embeddedFile("frontend/" + c.file)) << c.path;
    EXPECT_EQ(response[http::field::content_type], c.type) << c.path;
    EXPECT_EQ(response[http::field::cache_control], "no-store") << c.path;
  }
  HttpResponse page = send(http::verb::get, "/" + kToken + "/");
  // The page's Content-Security-Policy must allow WebSocket connections to the own origin's host
  // and port.
  EXPECT_NE(page["Content-Security-Policy"].find("ws://127.0.0.1:4321"), std::string::npos);
}

TEST_F(RoutesTest, RefusesWrongTokensUnknownFilesAndOtherMethods) {
  struct Case {
    http::verb method;
    std::string target;
    http::status status;
  };
  // The wrong token differs only in its last character, and another case drops the first
  // character, so the token must match in full.
  std::string wrong = kToken;
  wrong.back() = 'B';
  // The token is checked before the path: a wrong token gives 404 even on a call. A known path
  // with the wrong method gives 405, and a plain GET on events gives 426. The token without a
  // trailing slash redirects to the same path with the slash.
  const Case cases[] = {
      {http::verb::get, "/" + wrong + "/", http::status::not_found},
      {http::verb::get, "/" + kToken.substr(1) + "/", http::status::not_found},
      {http::verb::get, "/", http::status::not_found},
      {http::verb::get, "", http::status::not_found},
      {http::verb::post, "/" + wrong + "/call/Echo", http::status::not_found},
      {http::verb::get, "/" + kToken + "/missing.js", http::status::not_found},
      {http::verb::get, "/" + kToken + "/../index.html", http::status::not_found},
      {http::verb::get, "/" + kToken + "/sub/index.html", http::status::not_found},
      {http::verb::post, "/" + kToken + "/index.html", http::status::method_not_allowed},
      {http::verb::delete_, "/" + kToken + "/", http::status::method_not_allowed},
      {http::verb::get, "/" + kToken + "/call/Echo", http::status::method_not_allowed},
      {http::verb::put, "/" + kToken + "/answer", http::status::method_not_allowed},
      {http::verb::get, "/" + kToken + "/menu/3", http::status::method_not_allowed},
      {http::verb::get, "/" + kToken + "/events", http::status::upgrade_required},
      {http::verb::get, "/" + kToken, http::status::permanent_redirect},
  };
  for (const Case& c : cases)
    EXPECT_EQ(send(c.method, c.target).result(), c.status) << c.target;
  // None of these requests may reach the bindings, including the call made with a wrong token.
  EXPECT_TRUE(bindings.calls.empty());
  EXPECT_EQ(send(http::verb::get, "/" + kToken)[http::field::location], "/" + kToken + "/");
}

TEST_F(RoutesTest, RefusesForeignOriginsAndAllowsItsOwnOrNone) {
  // The same host on another port, localhost instead of the IP, the text null and https are all
  // foreign, so the whole origin text must match.
  const std::string foreign[] = {"http://evil.example", "http://127.0.0.1:4322",
                                 "http://localhost:4321", "null", "https://127.0.0.1:4321"};
  for (const std::string& origin : foreign) {
    EXPECT_EQ(send(http::verb::post, "/" + kToken + "/call/Echo", "[1]", origin).result(),
              http::status::forbidden)
        << origin;
    EXPECT_EQ(send(http::verb::get, "/" + kToken + "/", "", origin).result(),
              http::status::forbidden)
        << origin;
  }
  EXPECT_TRUE(bindings.calls.empty());
  // A request with no Origin header is let through, just like one from the own origin.
  EXPECT_EQ(send(http::verb::post, "/" + kToken + "/call/Echo", "[1]").result(), http::status::ok);
  EXPECT_EQ(send(http::verb::post, "/" + kToken + "/call/Echo", "[1]", kOrigin).result(),
            http::status::ok);
}

TEST_F(RoutesTest, CallsBoundOperationsWithTheirArguments) {
  // The body is the JSON array of arguments, and the reply is the binding's JSON, here the same
  // array.
  HttpResponse echo = post("call/Echo", R"([3, "two", {"a": [1]}])");
  EXPECT_EQ(echo.result(), http::status::ok);
  EXPECT_EQ(echo[http::field::content_type], "application/json");
  EXPECT_EQ(Json::parse(echo.body()), Json::parse(R"([3, "two", {"a": [1]}])"));
  ASSERT_EQ(bindings.calls.size(), 1u);
  EXPECT_EQ(bindings.calls[0].first, "Echo");

  HttpResponse nothing = post("call/Nothing", "[]");
  EXPECT_EQ(nothing.result(), http::status::ok);
  // JSON null is a result, not a missing binding, so it gives 200 with the body null, while a
  // nullopt binding gives 404.
  EXPECT_EQ(nothing.body(), "null");
}

TEST_F(RoutesTest, AnswersBadCallsWithTheRightStatus) {
  struct Case {
    std::string path, body;
    http::status status;
  };
  // Unknown, empty and percent-encoded names give 404. An empty body or anything but a JSON array
  // gives 400. A binding's `invalid_argument` gives 400 and its `runtime_error` gives 500.
  const Case cases[] = {
      {"call/Unknown", "[]", http::status::not_found},
      {"call/", "[]", http::status::not_found},
      {"call/Get%20View", "[]", http::status::not_found},
      {"call/Echo", "", http::status::bad_request},
      {"call/Echo", "{\"row\": 1}", http::status::bad_request},
      {"call/Echo", "1", http::status::bad_request},
      {"call/Echo", "[1,", http::status::bad_request},
      {"call/Picky", "[\"x\"]", http::status::bad_request},
      {"call/Broken", "[]", http::status::internal_server_error},
  };
  for (const Case& c : cases)
    EXPECT_EQ(post(c.path, c.body).result(), c.status) << c.path;
  // The message of the `invalid_argument` becomes the response body.
  EXPECT_EQ(post("call/Picky", "[]").body(), "row must be a number");
}

TEST_F(RoutesTest, WithoutBindingsEveryCallIsUnknown) {
  // With a null bindings pointer, every call name is treated as unknown and gets 404.
  routes.bindings = nullptr;
  EXPECT_EQ(post("call/Echo", "[]").result(), http::status::not_found);
}

TEST_F(RoutesTest, PassesAnswersToThePage) {
  struct Case {
    std::string body;
    http::status status;
  };
  // The body must be an object with a numeric id. The button may be a string, null or absent, and
  // the last two both reach the page as nullopt. An id the page refuses gives 404.
  const Case cases[] = {
      {R"({"id": 7, "button": "Quit"})", http::status::ok},
      {R"({"id": 7, "button": null})", http::status::ok},
      {R"({"id": 7})", http::status::ok},
      {R"({"id": 8, "button": "Quit"})", http::status::not_found},
      {R"({"id": "7", "button": "Quit"})", http::status::bad_request},
      {R"({"id": 7, "button": 1})", http::status::bad_request},
      {R"([7, "Quit"])", http::status::bad_request},
      {"", http::status::bad_request},
  };
  for (const Case& c : cases)
    EXPECT_EQ(post("answer", c.body).result(), c.status) << c.body;
  // Only the three accepted bodies reach the page; every malformed one stops before it.
  ASSERT_EQ(page.answers.size(), 3u);
  EXPECT_EQ(page.answers[0].second, "Quit");
  EXPECT_EQ(page.answers[1].second, std::nullopt);
}

TEST_F(RoutesTest, RunsMenuItems) {
  // Menu outcomes map to statuses: ran gives 200, disabled gives 409 and unknown gives 404.
  EXPECT_EQ(post("menu/3", "").result(), http::status::ok);
  EXPECT_EQ(post("menu/4", "").result(), http::status::conflict);
  EXPECT_EQ(post("menu/99", "").result(), http::status::not_found);
  EXPECT_EQ(page.menuRuns, (std::vector<std::string>{"3", "4", "99"}));
}

TEST_F(RoutesTest, OnlyCallsAndMenuItemsMayBlock) {
  struct Case {
    std::string path;
    bool blocks;
  };
  const Case cases[] = {{"call/GetView", true}, {"menu/3", true}, {"answer", false}, {"", false},
                        {"app.js", false},      {"events", false}};
  for (const Case& c : cases) {
    HttpRequest request{http::verb::post, "/" + kToken + "/" + c.path, 11};
    // `mayBlock` judges by the path alone: call and menu requests are flagged, while answers, the
    // page, files and events are not.
    EXPECT_EQ(mayBlock(request), c.blocks) << c.path;
  }
}

TEST_F(RoutesTest, OpensEventsOnlyForTheTokenAndItsOwnOrigin) {
  // Builds a complete WebSocket upgrade request. `refuseEvents` returns a response only when it
  // refuses, so an empty result is counted as switching_protocols.
  auto upgrade = [&](const std::string& target, const std::string& origin) {
    HttpRequest request{http::verb::get, target, 11};
    request.set(http::field::connection, "upgrade");
    request.set(http::field::upgrade, "websocket");
    request.set(http::field::sec_websocket_version, "13");
    request.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    if (!origin.empty()) request.set(http::field::origin, origin);
    EXPECT_TRUE(isEventsUpgrade(request));
    auto refusal = refuseEvents(request, routes);
    return refusal ? refusal->result() : http::status::switching_protocols;
  };
  std::string events = "/" + kToken + "/events";
  EXPECT_EQ(upgrade(events, kOrigin), http::status::switching_protocols);
  // As with other routes, a missing Origin is allowed and a foreign one gets 403; an upgrade on
  // any path but events, or with the wrong token, gets 404.
  EXPECT_EQ(upgrade(events, ""), http::status::switching_protocols);
  EXPECT_EQ(upgrade(events, "http://evil.example"), http::status::forbidden);
  EXPECT_EQ(upgrade("/" + kToken + "/", kOrigin), http::status::not_found);
  EXPECT_EQ(upgrade("/BBBBBBBBBBBBBBBBBBBBBB/events", kOrigin), http::status::not_found);
}

// `sameSecret` must be false for texts of different length in either order, and true for two empty
// texts.
TEST(SameSecret, ComparesWholeTexts) {
  EXPECT_TRUE(sameSecret("abc", "abc"));
  EXPECT_TRUE(sameSecret("", ""));
  EXPECT_FALSE(sameSecret("abc", "abd"));
  EXPECT_FALSE(sameSecret("abc", "ab"));
  EXPECT_FALSE(sameSecret("ab", "abc"));
}

}  // namespace
}  // namespace fz
