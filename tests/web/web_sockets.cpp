// The guest web service over real sockets: chat clients, HTTP requests, and the proxies
// against small stand-ins for the media server. Runs inside a private network namespace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include "support/guest_socket.h"
#include "support/temp_dir.h"
#include "web/web.h"

namespace fz {
namespace {
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using boost::asio::ip::tcp;
using namespace std::chrono_literals;

// The party key every test starts the service with; base() builds the path prefix from it, and
// Guest sends it unless it is given another.
constexpr const char* kKey = "SocketKey_0123456789ab";

// Sets SO_RCVTIMEO on the native socket so blocking reads give up instead of hanging the test. For
// example, 5000ms splits into 5 seconds and 0 microseconds, and 1500ms into 1 second and 500000
// microseconds.
void setReadTimeout(tcp::socket& socket, std::chrono::milliseconds timeout) {
  timeval tv{static_cast<time_t>(timeout.count() / 1000),
             static_cast<suseconds_t>((timeout.count() % 1000) * 1000)};
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

// One guest's WebSocket with the test's party key unless another is given.
class Guest : public test::GuestSocket {
 public:
  // The default argument lets most tests write Guest(port()), while the key test passes a near
  // miss.
  explicit Guest(uint16_t port, const std::string& key = kKey) : GuestSocket(port, key) {}
};

// Sends one HTTP/1.1 request on a fresh loopback connection and reads one answer. `edit` runs
// after prepare_payload, so headers it sets (range, cookie, content type) are added without the
// Content-Length being recomputed.
HttpResponse fetch(uint16_t port, http::verb method, const std::string& target,
                   std::string body = "", std::function<void(HttpRequest&)> edit = {}) {
  boost::asio::io_context io;
  tcp::socket socket(io);
  // No error code is passed, so a failed connect throws, and a service that is not listening fails
  // the test with an exception.
  socket.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port));
  setReadTimeout(socket, 5000ms);
  HttpRequest request{method, target, 11};
  request.set(http::field::host, "127.0.0.1");
  request.body() = std::move(body);
  request.prepare_payload();
  if (edit) edit(request);
  beast::error_code ec;
  // A write error is left in ec and then overwritten by the read, so only a failed read turns into
  // the unknown status below.
  http::write(socket, request, ec);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // 64 MiB leaves room for the largest bodies the tests fetch, such as the 3 MiB HLS segment and
  // the hls.min.js asset.
  parser.body_limit(64 * 1024 * 1024);
  // HEAD answers carry a Content-Length but no body; skip stops the parser from waiting for those
  // bytes until the read timeout.
  if (method == http::verb::head) parser.skip(true);
  http::read(socket, buffer, parser, ec);
  // Any read error, the timeout included, becomes status unknown, which matches none of the codes
  // the tests expect.
  if (ec) return HttpResponse{http::status::unknown, 11};
  return parser.release();
}

// A stand-in for the media server: answers each request with what `answer` returns, and
// remembers the requests.
class Stub {
 public:
  using Answer = std::function<std::string(const HttpRequest&)>;
  // Binds loopback port 0 so the kernel picks a free port, and records it in port_ before the
  // serving thread starts, so port() is valid as soon as the constructor returns.
  explicit Stub(Answer answer) : acceptor_(io_), answer_(std::move(answer)) {
    tcp::endpoint endpoint(boost::asio::ip::address_v4::loopback(), 0);
    acceptor_.open(endpoint.protocol());
    acceptor_.bind(endpoint);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { serve(); });
  }
  // Sets the flag first and then connects once to wake the accept in serve. serve then returns
  // without reading the poke, which sends nothing, so join cannot wait forever on a request that
  // never comes.
  ~Stub() {
    stopping_ = true;
    boost::asio::io_context io;
    tcp::socket poke(io);
    beast::error_code ignored;
    poke.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port_), ignored);
    thread_.join();
  }
  uint16_t port() const { return port_; }
  // Returns a copy taken under the lock, so tests can inspect it while the serving thread may
  // still be appending.
  std::vector<HttpRequest> requests() {
    std::lock_guard lock(mu_);
    return requests_;
  }

 private:
  // Handles one connection at a time: read one request, record it, write the raw answer and shut
  // the socket down. Each request therefore needs its own connection, and the stub never keeps one
  // alive.
  void serve() {
    while (!stopping_) {
      tcp::socket socket(io_);
      beast::error_code ec;
      acceptor_.accept(socket, ec);
      // An accept error or the destructor's flag ends the thread; the poke connection is never
      // read.
      if (ec || stopping_) return;
      beast::flat_buffer buffer;
      HttpRequest request;
      http::read(socket, buffer, request, ec);
      // A connection that ends without a complete request is dropped and not recorded.
      if (ec) continue;
      {
        std::lock_guard lock(mu_);
        requests_.push_back(request);
      }
      // answer_ returns the whole raw response, status line and headers included, so tests can
      // send chunked bodies or headers such as Set-Cookie exactly as written.
      std::string raw = answer_(request);
      boost::asio::write(socket, boost::asio::buffer(raw), ec);
      socket.shutdown(tcp::socket::shutdown_both, ec);
    }
  }

  boost::asio::io_context io_;
  tcp::acceptor acceptor_;
  Answer answer_;
  uint16_t port_ = 0;
  std::thread thread_;
  // Atomic because the destructor writes it on the test's thread while serve reads it on its own.
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::vector<HttpRequest> requests_;
};

// Returns a port that was free a moment ago and closes again when the acceptor is destroyed, so
// connecting to it is refused. Tests use it for media services that should seem absent.
uint16_t closedPort() {
  boost::asio::io_context io;
  tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0));
  return acceptor.local_endpoint().port();  // closed again when the acceptor goes
}

class WebSockets : public ::testing::Test {
 protected:
  // Starts the service on an ephemeral port with the test key. When media.api is 0, all three
  // media ports are replaced by closed ones, so every proxy route finds nothing listening. The
  // callbacks append under mu_, and tests lock mu_ before reading the vectors.
  void start(int maxViewers = 0, MediaPorts media = {}) {
    WebConfig config;
    config.key = kKey;
    config.httpPort = 0;
    config.maxViewers = maxViewers;
    config.guestFolder = "";
    if (media.api == 0) media = {closedPort(), closedPort(), closedPort()};
    config.media = media;
    config.callbacks.arrived = [this](const std::string& name) {
      std::lock_guard lock(mu_);
      arrived_.push_back(name);
    };
    config.callbacks.app = [this](const Viewer& viewer, const Json& message) {
      std::lock_guard lock(mu_);
      // Records "name:id", for example "Pat:59", so the throttle test can check both the sender
      // and which message came last.
      apps_.push_back(viewer.name + ":" + message.value("id", ""));
    };
    auto started = startWeb(std::move(config));
    ASSERT_TRUE(started.web) << started.error;
    web_ = std::move(started.web);
  }
  uint16_t port() const { return web_->port(); }
  // Produces "/" + key + "/", to which routes such as "status" or "hls/index.m3u8" are appended.
  std::string base() const { return std::string("/") + kKey + "/"; }

  std::unique_ptr<Web> web_;
  std::mutex mu_;
  std::vector<std::string> arrived_;
  std::vector<std::string> apps_;
};

TEST_F(WebSockets, GreetsNamesAndAnnouncesGuests) {
  start();
  web_->chat().setSchedule({ScheduleRow{"Film", 60, std::nullopt, std::nullopt, false, false}});
  Guest sam(port());
  ASSERT_TRUE(sam.upgraded());
  Json hello = sam.next();
  EXPECT_EQ(hello["type"], "hello");
  // Connection numbers count up per connection: the first guest is 1 and the next is 2.
  EXPECT_EQ(hello["you"], 1);
  EXPECT_EQ(hello["history"], Json::array());
  EXPECT_EQ(hello["online"], Json::array());
  EXPECT_EQ(hello["schedule"]["rows"][0]["title"], "Film");
  EXPECT_EQ(hello["subs"]["token"], nullptr);
  EXPECT_TRUE(hello.contains("clock") && hello.contains("doc"));

  // Surrounding spaces are trimmed, so "  Sam  " is announced as "Sam".
  sam.send({{"type", "join"}, {"name", "  Sam  "}});
  Json joined = sam.next();
  EXPECT_EQ(joined["type"], "system");
  EXPECT_EQ(joined["text"], "Sam joined");
  EXPECT_TRUE(joined["at"].is_number());
  EXPECT_EQ(sam.next(), (Json{{"type", "online"}, {"online", {"Sam"}}}));

  Guest other(port());
  Json second = other.next();
  EXPECT_EQ(second["you"], 2);
  EXPECT_EQ(second["online"], Json::array({"Sam"}));
  EXPECT_EQ(second["history"][0]["text"], "Sam joined");
  other.send({{"type", "join"}, {"name", std::string(40, 'x')}});
  // Forty 'x' characters come back as thirty, so names are cut at 30 characters.
  EXPECT_EQ(other.nextOf("system")["text"], std::string(30, 'x') + " joined");

  sam.send({{"type", "join"}, {"name", "   "}});
  sam.send({{"type", "join"}, {"name", "Sam"}});
  sam.send({{"type", "say"}, {"text", "<b>hi</b>"}});
  Json said = other.nextOf("msg");
  // Name and text are relayed as sent, with the markup left intact.
  EXPECT_EQ(said["name"], "Sam");
  EXPECT_EQ(said["text"], "<b>hi</b>");

  sam.send({{"type", "join"}, {"name", "Samuel"}});
  EXPECT_EQ(other.nextOf("system")["text"], "Sam is now Samuel");
  // After the rename, the online list keeps Samuel ahead of the thirty x's.
  EXPECT_EQ(other.next()["online"], Json::array({"Samuel", std::string(30, 'x')}));

  sam.close();
  EXPECT_EQ(other.nextOf("system")["text"], "Samuel left");
  EXPECT_EQ(other.next()["online"], Json::array({std::string(30, 'x')}));
  std::lock_guard lock(mu_);
  // Each first join was reported once; the rename to Samuel added no arrival.
  EXPECT_EQ(arrived_, (std::vector<std::string>{"Sam", std::string(30, 'x')}));
}

// Two tabs joined under the same name count as one guest. Closing the first tab announces nothing,
// because the next system message is the Watcher join. Only closing the last tab announces "Kim
// left".
TEST_F(WebSockets, SameNameInTwoTabsLeavesOnlyWithTheLast) {
  start();
  Guest watcher(port()), tab1(port()), tab2(port());
  for (auto* g : {&watcher, &tab1, &tab2})
    g->next();
  tab1.send({{"type", "join"}, {"name", "Kim"}});
  tab2.send({{"type", "join"}, {"name", "Kim"}});
  // Consumes the system messages from the two joins, so the next one read is whatever follows
  // tab1's close.
  watcher.nextOf("system");
  watcher.nextOf("system");
  tab1.close();
  watcher.send({{"type", "join"}, {"name", "Watcher"}});
  EXPECT_EQ(watcher.nextOf("system")["text"], "Watcher joined");  // no "Kim left" before it
  tab2.close();
  EXPECT_EQ(watcher.nextOf("system")["text"], "Kim left");
}

// "one" is relayed, "two" sent about 100ms later is dropped, and "three" sent about 450ms after
// "one" is relayed again.
TEST_F(WebSockets, ThrottlesChatAndAppMessages) {
  start();
  Guest guest(port());
  guest.next();
  guest.send({{"type", "join"}, {"name", "Pat"}});
  guest.send({{"type", "say"}, {"text", "one"}});
  std::this_thread::sleep_for(100ms);
  guest.send({{"type", "say"}, {"text", "two"}});
  std::this_thread::sleep_for(350ms);
  guest.send({{"type", "say"}, {"text", "three"}});
  EXPECT_EQ(guest.nextOf("msg")["text"], "one");
  EXPECT_EQ(guest.nextOf("msg")["text"], "three");

  // Of 70 app messages sent in a burst, only 60 reach the callback, and the last recorded is id
  // 59, so the first 60 were kept.
  for (int i = 0; i < 70; ++i)
    guest.send({{"type", "app"}, {"id", std::to_string(i)}});
  std::this_thread::sleep_for(350ms);
  // Reading this say back shows the service has handled the burst before apps_ is checked under
  // the lock.
  guest.send({{"type", "say"}, {"text", "after"}});
  EXPECT_EQ(guest.nextOf("msg")["text"], "after");
  std::lock_guard lock(mu_);
  ASSERT_EQ(apps_.size(), 60u);
  EXPECT_EQ(apps_.back(), "Pat:59");
}

TEST_F(WebSockets, RefusesGuestsPastTheLimit) {
  // A limit of three viewers.
  start(3);
  Guest a(port()), b(port()), c(port());
  for (auto* g : {&a, &b, &c})
    EXPECT_EQ(g->next()["type"], "hello");
  // With three guests connected, the page itself is answered with 503.
  EXPECT_EQ(fetch(port(), http::verb::get, base()).result_int(), 503);
  Guest d(port());
  Json full{{"type", "full"}};
  // The fourth socket is still upgraded but gets a single full message, and then its connection
  // ends, which next reports as null.
  EXPECT_EQ(d.next(), full);
  EXPECT_TRUE(d.next().is_null());
  EXPECT_EQ(web_->chat().count(), 3);
  EXPECT_TRUE(a.next(300ms).is_null());  // the others notice nothing
  b.close();
  // Polls for up to about one second until the service has counted b's close, before e connects.
  for (int i = 0; i < 100 && web_->chat().count() != 2; ++i)
    std::this_thread::sleep_for(10ms);
  Guest e(port());
  Json hello = e.next();
  EXPECT_EQ(hello["type"], "hello");
  // e gets 4: a, b and c used 1 to 3, and the refused d used none.
  EXPECT_EQ(hello["you"], 4);  // the refused connection used up no number
}

TEST_F(WebSockets, KeepsTheLastTwoHundredLines) {
  start();
  for (int i = 1; i <= 201; ++i) {
    web_->chat().say(Json{{"type", "system"}, {"text", "line " + std::to_string(i)}});
  }
  Guest late(port());
  Json history = late.next()["history"];
  ASSERT_EQ(history.size(), 200u);
  EXPECT_EQ(history.front()["text"], "line 2");
  EXPECT_EQ(history.back()["text"], "line 201");
}

TEST_F(WebSockets, DropsAGuestWhoStopsReading) {
  start();
  Guest reader(port()), stuck(port());
  reader.next();
  stuck.next();
  // Batches of 100 that the reading guest keeps up with; the stuck guest falls 256 behind
  // once the socket buffers between it and the service are full.
  std::string big(64 * 1024, 'z');
  // Counts only bulk messages, so other types mixed in do not inflate the total.
  int received = 0;
  for (int batch = 0; batch < 8; ++batch) {
    for (int i = 0; i < 100; ++i)
      web_->chat().sendAll(Json{{"type", "bulk"}, {"pad", big}});
    // Reads until this batch has fully arrived; a null message ends the loop early and leaves
    // received short of 800.
    while (received < 100 * (batch + 1)) {
      Json message = reader.next();
      if (message.is_null()) break;
      if (message.value("type", "") == "bulk") ++received;
    }
  }
  EXPECT_EQ(received, 800);
  // Polls for up to about three seconds for the stuck guest to be dropped, which leaves a count of
  // 1.
  for (int i = 0; i < 300 && web_->chat().count() != 1; ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(web_->chat().count(), 1);
  // The reader keeps working after the other guest is dropped.
  reader.send({{"type", "join"}, {"name", "Reader"}});
  EXPECT_EQ(reader.nextOf("system")["text"], "Reader joined");
}

TEST_F(WebSockets, IgnoresJunkAndEndsOversizedMessages) {
  start();
  Guest guest(port()), bystander(port());
  guest.next();
  bystander.next();
  // A binary frame, non-JSON text, a JSON array and a numeric type are each ignored without ending
  // the connection, as the join that follows still works.
  guest.sendRaw("\x01\x02\x03", true);
  guest.sendRaw("not json");
  guest.sendRaw("[1,2,3]");
  guest.sendRaw(R"({"type":42})");
  guest.send({{"type", "join"}, {"name", "Still\u0007Here"}});
  // The control character in the name is removed.
  EXPECT_EQ(guest.nextOf("system")["text"], "StillHere joined");
  // One byte past 2 MiB ends this guest's connection; the bystander then sees StillHere leave.
  guest.sendRaw(std::string(2 * 1024 * 1024 + 1, 'x'));
  EXPECT_TRUE(guest.nextOf("never").is_null());
  EXPECT_EQ(bystander.nextOf("system")["text"], "StillHere joined");
  EXPECT_EQ(bystander.nextOf("system")["text"], "StillHere left");
}

TEST_F(WebSockets, ClosesEveryoneWhenTheHostLeaves) {
  start();
  Guest guest(port());
  guest.next();
  // stop closes each guest with code 1001 and the reason "host left".
  web_->stop();
  EXPECT_TRUE(guest.next().is_null());
  EXPECT_EQ(guest.reason().code, 1001);
  EXPECT_EQ(guest.reason().reason, "host left");
}

TEST_F(WebSockets, GuardsEveryRequestWithTheKey) {
  start();
  // This key differs from kKey only in the case of its last character, so the key comparison is
  // case sensitive.
  Guest wrong(port(), "SocketKey_0123456789aB");
  EXPECT_FALSE(wrong.upgraded());
  auto missing = fetch(port(), http::verb::get, "/nope/status");
  // An unknown path gets a plain 404 with no-store and headers that keep it out of indexes and
  // referrers.
  EXPECT_EQ(missing.result_int(), 404);
  EXPECT_EQ(missing.body(), "404 page not found");
  EXPECT_EQ(missing[http::field::cache_control], "no-store");
  EXPECT_EQ(missing["X-Robots-Tag"], "noindex, nofollow, noarchive");
  EXPECT_EQ(missing["Referrer-Policy"], "no-referrer");

  auto page = fetch(port(), http::verb::get, base());
  ASSERT_EQ(page.result_int(), 200);
  // The page has its key placeholder filled in with the key path.
  EXPECT_NE(page.body().find(std::string("window.FIZZMOOT_BASE = \"/") + kKey + "\""),
            std::string::npos);
  EXPECT_EQ(page.body().find("{{KEY}}"), std::string::npos);
  auto head = fetch(port(), http::verb::head, base());
  EXPECT_EQ(head.result_int(), 200);
  // HEAD reports the same length as the GET body but sends no body.
  EXPECT_EQ(head[http::field::content_length], std::to_string(page.body().size()));
  EXPECT_TRUE(head.body().empty());
  auto hls = fetch(port(), http::verb::get, base() + "assets/hls.min.js");
  EXPECT_EQ(hls.result_int(), 200);
  EXPECT_EQ(hls[http::field::content_type], "text/javascript");
  EXPECT_GT(hls.body().size(), 100000u);

  // 65537 bytes is one past 64 KiB, so whep refuses it with 413. img accepts 2,000,000 bytes but
  // rejects them with 415 as not being a picture.
  auto tooBig = fetch(port(), http::verb::post, base() + "whep", std::string(65537, 'v'));
  EXPECT_EQ(tooBig.result_int(), 413);
  EXPECT_EQ(tooBig.body(), "too big");
  auto bigPicture = fetch(port(), http::verb::post, base() + "img", std::string(2000000, 'p'));
  EXPECT_EQ(bigPicture.result_int(), 415);  // within its limit, but no picture
}

TEST_F(WebSockets, AnswersStatusAndBadGatewayWithoutAMediaServer) {
  start();
  // The STUN URL comes back in status as the single iceServers entry.
  web_->setStunUrl("stun:stun.example:3478");
  Guest guest(port());
  guest.next();
  auto status = fetch(port(), http::verb::get, base() + "status");
  ASSERT_EQ(status.result_int(), 200);
  EXPECT_EQ(status[http::field::content_type], "application/json; charset=utf-8");
  Json json = Json::parse(status.body());
  EXPECT_EQ(json["standby"], false);
  EXPECT_EQ(json["viewers"], 1);
  EXPECT_EQ(json["iceServers"], Json::parse(R"([{"urls":"stun:stun.example:3478"}])"));
  EXPECT_EQ(json["subs"]["type"], "subs");
  // whep and hls both answer 502 because their media ports refuse connections.
  EXPECT_EQ(fetch(port(), http::verb::post, base() + "whep", "v=0").result_int(), 502);
  EXPECT_EQ(fetch(port(), http::verb::get, base() + "hls/index.m3u8").result_int(), 502);
}

TEST_F(WebSockets, StreamsHlsThroughWithCookiesRewritten) {
  // 3 MiB plus 17 bytes (3145745), where byte i is i*7 cut to a char, so a dropped, repeated or
  // shifted piece changes the body. It splits into 31 chunks of 100000 and a last chunk of 45745.
  std::string segment(3 * 1024 * 1024 + 17, '\0');
  for (size_t i = 0; i < segment.size(); ++i)
    segment[i] = static_cast<char>(i * 7);
  std::string playlist = "#EXTM3U\n#EXT-X-VERSION:9\nstream.m3u8\n";
  // The playlist is answered with a Content-Length; everything else is chunked, with Set-Cookie
  // and Server headers.
  Stub hls([&](const HttpRequest& request) {
    if (request.target().starts_with("/live/index.m3u8")) {
      return "HTTP/1.1 200 OK\r\nContent-Type: application/vnd.apple.mpegurl\r\nContent-Length: " +
             std::to_string(playlist.size()) + "\r\n\r\n" + playlist;
    }
    std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nServer: stub\r\n"
        "Set-Cookie: a=1; Secure; SameSite=None; Path=/\r\nTransfer-Encoding: chunked\r\n\r\n";
    if (request.method() == http::verb::head) return head;
    std::string body;
    for (size_t at = 0; at < segment.size(); at += 100000) {
      std::string part = segment.substr(at, 100000);
      char size[16];
      // %zx writes the chunk size in hex, for example 100000 as 186a0.
      snprintf(size, sizeof size, "%zx\r\n", part.size());
      body += size + part + "\r\n";
    }
    return head + body + "0\r\n\r\n";
  });
  start(0, MediaPorts{closedPort(), hls.port(), closedPort()});
  auto answer = fetch(port(), http::verb::get, base() + "hls/seg7.mp4?_HLS_part=2", "",
                      [](HttpRequest& r) { r.set(http::field::cookie, "theme=dark"); });
  ASSERT_EQ(answer.result_int(), 200);
  EXPECT_EQ(answer.body().size(), segment.size());
  EXPECT_TRUE(answer.body() == segment);
  EXPECT_EQ(answer[http::field::content_type], "video/mp4");
  // Secure and SameSite=None are dropped and SameSite=Lax is added; the Server header is removed.
  EXPECT_EQ(answer[http::field::set_cookie], "a=1; Path=/; SameSite=Lax");
  EXPECT_EQ(answer.count(http::field::server), 0u);
  EXPECT_EQ(answer[http::field::cache_control], "no-store");
  auto index = fetch(port(), http::verb::get, base() + "hls/index.m3u8");
  EXPECT_EQ(index.result_int(), 200);
  EXPECT_EQ(index.body(), playlist);
  EXPECT_EQ(index[http::field::content_length], std::to_string(playlist.size()));
  auto seen = hls.requests();
  ASSERT_EQ(seen.size(), 2u);
  // The key's hls/ path maps to /live/, and cookieCheck=1 is added both to the query and as the
  // first cookie, ahead of the browser's own.
  EXPECT_EQ(seen[0].target(), "/live/seg7.mp4?_HLS_part=2&cookieCheck=1");
  EXPECT_EQ(seen[0][http::field::cookie], "cookieCheck=1; theme=dark");
}

TEST_F(WebSockets, ProxiesWhepAndRefusesWhenTheVideoIsFull) {
  // Captured by reference, so changing it later alters what the api stub reports next.
  int readers = 1;
  Stub api([&](const HttpRequest&) {
    Json body{{"online", true}, {"readers", Json::array()}};
    for (int i = 0; i < readers; ++i)
      body["readers"].push_back({{"type", "webRTCSession"}});
    std::string text = body.dump();
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(text.size()) + "\r\n\r\n" + text;
  });
  Stub webrtc([](const HttpRequest& request) {
    std::string body = request.method() == http::verb::post ? "v=0 answer" : "";
    return "HTTP/1.1 201 Created\r\nContent-Type: application/sdp\r\nLocation: /live/whep/"
           "s-42\r\nETag: \"e\"\r\nX-Secret: 1\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
  });
  // A limit of two, with one session reported, so the first offer is proxied.
  start(2, MediaPorts{api.port(), closedPort(), webrtc.port()});
  auto offer = fetch(port(), http::verb::post, base() + "whep", "v=0 offer", [](HttpRequest& r) {
    r.set(http::field::content_type, "application/sdp");
    r.set(http::field::cookie, "x=1");
  });
  ASSERT_EQ(offer.result_int(), 201);
  EXPECT_EQ(offer.body(), "v=0 answer");
  // The Location is rewritten from /live/whep/s-42 to the key's whep path; X-Secret is not passed
  // on, and the browser's cookie is not forwarded.
  EXPECT_EQ(offer[http::field::location], base() + "whep/s-42");
  EXPECT_EQ(offer[http::field::etag], "\"e\"");
  EXPECT_EQ(offer.count("X-Secret"), 0u);
  auto sent = webrtc.requests().at(0);
  EXPECT_EQ(sent.target(), "/live/whep");
  EXPECT_EQ(sent.body(), "v=0 offer");
  EXPECT_EQ(sent.count(http::field::cookie), 0u);

  Json status = Json::parse(fetch(port(), http::verb::get, base() + "status").body());
  EXPECT_EQ(status["standby"], false);

  readers = 2;
  // Once the api stub reports two sessions, matching the limit of two, a new offer gets 404, while
  // a PATCH to the existing session is still forwarded.
  EXPECT_EQ(fetch(port(), http::verb::post, base() + "whep", "v=0").result_int(), 404);
  auto patch = fetch(port(), http::verb::patch, base() + "whep/s-42", "a=end-of-candidates");
  EXPECT_EQ(patch.result_int(), 201);
  EXPECT_EQ(webrtc.requests().back().target(), "/live/whep/s-42");
}

}  // namespace
}  // namespace fz

namespace fz {
namespace {

TEST(WebListening, ServesOnAHandedSocketAndReportsATakenPort) {
  // Binds loopback port 0 and listens, so serve gets a ready listening socket on a kernel-chosen
  // port.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 16), 0);
  WebConfig config;
  config.key = kKey;
  config.guestFolder = "";
  auto served = serve(fd, config);
  ASSERT_TRUE(served.web) << served.error;
  EXPECT_NE(served.web->port(), 0);
  // The key without a trailing slash is redirected with 302.
  EXPECT_EQ(fetch(served.web->port(), http::verb::get, std::string("/") + kKey).result_int(), 302);

  config.httpPort = served.web->port();
  // Asking for the port the first service already holds fails with the error prefix.
  auto taken = startWeb(config);
  EXPECT_FALSE(taken.web);
  EXPECT_TRUE(taken.error.starts_with("the viewer site did not start: ")) << taken.error;

  // /dev/null opened read-only is refused as not a socket.
  auto notSocket = serve(::open("/dev/null", O_RDONLY), config);
  EXPECT_FALSE(notSocket.web);
  EXPECT_EQ(notSocket.error, "the viewer site did not start: not a socket");
}

}  // namespace
}  // namespace fz

namespace fz {
namespace {

// The shared document's file over real connections: whole, in ranges, and never a wait when
// the file is gone, a folder, a FIFO, or cut short while it is being sent.
class DocumentRoute : public WebSockets {
 protected:
  // Publishes a three-page pdf under token 1700000000000, which route() then fetches.
  void show(const std::string& path) {
    Document doc;
    doc.Token = "1700000000000";
    doc.Title = "notes";
    doc.Kind = "pdf";
    doc.Path = path;
    doc.Pages = 3;
    doc.Page = 1;
    web_->documents().SetDocument(doc);
  }
  std::string route() const { return base() + "doc/1700000000000"; }
  test::TempDir dir_;
};

TEST_F(DocumentRoute, ServesThePdfWholeAndInRanges) {
  start();
  std::string content;
  // 1000 bytes of repeating alphabet: bytes 0-2 are "abc", and 997 mod 26 = 9, so bytes 997-999
  // are "jkl".
  for (int i = 0; i < 1000; ++i)
    content += static_cast<char>('a' + i % 26);
  show(dir_.write("notes.pdf", content));
  auto whole = fetch(port(), http::verb::get, route());
  ASSERT_EQ(whole.result_int(), 200);
  EXPECT_EQ(whole.body(), content);
  EXPECT_EQ(whole[http::field::content_type], "application/pdf");
  EXPECT_EQ(whole[http::field::accept_ranges], "bytes");
  EXPECT_EQ(whole[http::field::cache_control], "no-store");
  auto two = fetch(port(), http::verb::get, route(), "",
                   [](HttpRequest& r) { r.set(http::field::range, "bytes=0-2,-3"); });
  ASSERT_EQ(two.result_int(), 206);
  std::string type(two[http::field::content_type]);
  ASSERT_TRUE(type.starts_with("multipart/byteranges; boundary="));
  std::string boundary = type.substr(type.find('=') + 1);
  EXPECT_EQ(two.body(), "\r\n--" + boundary +
                            "\r\nContent-Type: application/pdf\r\nContent-Range: bytes "
                            "0-2/1000\r\n\r\nabc\r\n--" +
                            boundary +
                            "\r\nContent-Type: application/pdf\r\nContent-Range: bytes "
                            "997-999/1000\r\n\r\njkl\r\n--" +
                            boundary + "--\r\n");
  auto head = fetch(port(), http::verb::head, route(), "",
                    [](HttpRequest& r) { r.set(http::field::range, "bytes=10-19"); });
  EXPECT_EQ(head.result_int(), 206);
  // bytes=10-19 is inclusive, so it covers 10 bytes.
  EXPECT_EQ(head[http::field::content_length], "10");
  auto bad = fetch(port(), http::verb::get, route(), "",
                   [](HttpRequest& r) { r.set(http::field::range, "bytes=2000-"); });
  // A start of 2000, past the 1000-byte size, gets 416.
  EXPECT_EQ(bad.result_int(), 416);
  // A different token is not found, and after ClearDocument the real token is not found either.
  EXPECT_EQ(fetch(port(), http::verb::get, base() + "doc/1").result_int(), 404);
  web_->documents().ClearDocument();
  EXPECT_EQ(fetch(port(), http::verb::get, route()).result_int(), 404);
}

TEST_F(DocumentRoute, AFileGoneAFolderOrAFifoIsNotFound) {
  start();
  std::string path = dir_.write("notes.pdf", "%PDF-1.4");
  show(path);
  std::filesystem::remove(path);
  EXPECT_EQ(fetch(port(), http::verb::get, route()).result_int(), 404);
  std::filesystem::create_directory(path);
  EXPECT_EQ(fetch(port(), http::verb::get, route()).result_int(), 404);
  std::filesystem::remove(path);
  // A FIFO with no writer must get an immediate 404 rather than blocking on open or read until the
  // fetch times out.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(fetch(port(), http::verb::get, route()).result_int(), 404);
}

TEST_F(DocumentRoute, AFileCutShortWhileSentEndsTheAnswerEarly) {
  start();
  // The declared size is 256 MiB, so a service that kept sending would clearly exceed what is
  // counted below.
  const uint64_t size = 256ull << 20;
  std::string path = dir_.write("big.pdf", "");
  std::filesystem::resize_file(path, size);  // sparse: nothing on disk
  show(path);
  boost::asio::io_context io;
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), port()));
  setReadTimeout(socket, 10000ms);
  HttpRequest request{http::verb::get, route(), 11};
  request.set(http::field::host, "127.0.0.1");
  http::write(socket, request);
  beast::flat_buffer buffer;
  // buffer_body reads the body into the test's own 64 KiB chunk instead of holding it all in
  // memory.
  http::response_parser<http::buffer_body> parser;
  parser.body_limit(size);
  http::read_header(socket, buffer, parser);
  ASSERT_EQ(parser.get().result_int(), 200);
  // The headers already promised 256 MiB; the file is now cut to 1000 bytes while it is being
  // sent.
  std::filesystem::resize_file(path, 1000);
  std::vector<char> chunk(1 << 16);
  uint64_t got = 0;
  beast::error_code ec;
  while (!parser.is_done()) {
    // Points the body at the whole chunk on each pass; the size left after the read gives the
    // bytes received.
    parser.get().body().data = chunk.data();
    parser.get().body().size = chunk.size();
    http::read(socket, buffer, parser, ec);
    got += chunk.size() - parser.get().body().size;
    // need_buffer only means the chunk is full; any other error, such as end of stream or the
    // timeout, ends the loop.
    if (ec && ec != http::error::need_buffer) break;
  }
  EXPECT_FALSE(parser.is_done());
  // With SO_RCVTIMEO, a stalled read surfaces as would_block, which separates a hang from a
  // connection that was ended early.
  EXPECT_NE(ec, boost::asio::error::would_block) << "the answer stalled";
  EXPECT_LT(got, size / 2);
}

}  // namespace
}  // namespace fz
