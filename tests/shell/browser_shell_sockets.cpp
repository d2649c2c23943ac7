// The browser shell over real sockets on 127.0.0.1: started on port 0 in a thread,
// called over HTTP and listened to over its events WebSocket. Runs in a private
// network namespace (see CMakeLists.txt).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <future>
#include <memory>
#include <regex>
#include <thread>

#include "app/shell/browser_shell.h"

namespace fz {
namespace {
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace websocket = boost::beast::websocket;
using boost::asio::ip::tcp;

// Stands in for the application. GetView returns a minimal view, Echo returns its arguments
// unchanged, and any other name gives nullopt, which the shell answers with 404.
class FakeBindings : public Bindings {
 public:
  std::optional<Json> call(const std::string& name, const Json& args) override {
    if (name == "GetView") return Json{{"play", "play"}, {"rows", Json::array()}};
    if (name == "Echo") return args;
    return std::nullopt;
  }
};

// Gives up on a read after a few seconds, so a missing event fails the test.
void limitReads(tcp::socket& socket) {
  timeval limit{5, 0};
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// Runs a BrowserShell on its own thread for one test and records what its hooks saw. Construction
// returns only after the startup hook has run.
class RunningShell {
 public:
  FakeBindings bindings;
  std::vector<std::string> opened;
  std::vector<std::string> order;  // hooks in the order they ran
  std::unique_ptr<BrowserShell> shell;
  std::string printed;
  int port = 0;
  std::string token;

  // files are handed on as the files to open. Port 0 in the options lets the system pick a port,
  // which is then read back from url().
  explicit RunningShell(std::vector<std::string> files = {}) {
    ShellHooks hooks;
    hooks.bindings = &bindings;
    // The startup hook fulfils started_, which releases the constructor. It can run only once,
    // because a promise can be set only once.
    hooks.startup = [this](Shell&) {
      order.push_back("startup");
      started_.set_value();
    };
    hooks.openFile = [this](const std::string& file) { opened.push_back(file); };
    hooks.shutdown = [this] { order.push_back("shutdown"); };
    hooks.menu = [this] {
      // The third field is the enabled flag: Undo is on and Use Encryption is off, which
      // RunsMenuItemsByTheirIds relies on for its 200 and 409.
      MenuItem undo{"Undo", "Ctrl+Z", true, false, "", [this] { ++undone; }, {}};
      MenuItem off{"Use Encryption…", "", false, false, "", [this] { ++undone; }, {}};
      return std::vector<MenuItem>{{"Edit", "", true, false, "", nullptr, {undo, off}}};
    };
    shell = std::make_unique<BrowserShell>(BrowserOptions{0, std::move(files), nullptr}, hooks);
    // Capture starts before the thread does, so the shell's announcement line is caught. The test
    // expects that line to be printed before startup.
    testing::internal::CaptureStdout();
    thread_ = std::thread([this] { error_ = shell->run(); });
    started_.get_future().wait();
    printed = testing::internal::GetCapturedStdout();
    std::smatch match;
    std::string url = shell->url();
    // The URL must be the loopback address, a port, and a 22-character token of letters, digits,
    // '_' or '-'. The port and token address every later request.
    EXPECT_TRUE(std::regex_match(url, match,
                                 std::regex(R"(http://127\.0\.0\.1:(\d+)/([A-Za-z0-9_-]{22})/)")))
        << url;
    port = std::stoi(match[1]);
    token = match[2];
  }

  // Stops the shell and gives what run() returned.
  std::string stop() {
    // Because of joinable(), a second call, such as the destructor's after a test has stopped the
    // shell, only returns the saved result.
    if (thread_.joinable()) {
      shell->stop();
      thread_.join();
    }
    return error_;
  }

  ~RunningShell() { stop(); }

  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port); }

  // Sends one HTTP/1.1 request on a new connection to /token/path and returns the answer. An empty
  // origin sends no Origin header.
  http::response<http::string_body> request(http::verb method, const std::string& path,
                                            const std::string& body, const std::string& origin,
                                            bool upgrade = false) {
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    limitReads(socket);
    http::request<http::string_body> req{method, "/" + token + "/" + path, 11};
    req.set(http::field::host, "127.0.0.1");
    if (!origin.empty()) req.set(http::field::origin, origin);
    // With upgrade set, the request carries WebSocket upgrade headers, so a refused upgrade shows
    // up as a plain HTTP status.
    if (upgrade) {
      req.set(http::field::connection, "upgrade");
      req.set(http::field::upgrade, "websocket");
      req.set(http::field::sec_websocket_version, "13");
      req.set(http::field::sec_websocket_key, "dGhlIHNhbXBsZSBub25jZQ==");
    }
    req.body() = body;
    req.prepare_payload();
    // A refused body may be cut off by the answer; what matters is the answer.
    beast::error_code writeError;
    http::write(socket, req, writeError);
    beast::flat_buffer buffer;
    http::response<http::string_body> res;
    // A read error throws here, so a shell that never answers fails the test.
    http::read(socket, buffer, res);
    return res;
  }

  // Counts runs of either menu action. Only the enabled item is expected to run.
  int undone = 0;

 private:
  std::promise<void> started_;
  std::thread thread_;
  std::string error_;
};

// A WebSocket client on the events endpoint. A failed handshake is stored as error() instead of
// thrown, so a refusal can be asserted.
class EventsClient {
 public:
  EventsClient(const RunningShell& running, const std::string& origin) : ws_(io_), origin_(origin) {
    ws_.next_layer().connect(
        tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), running.port));
    limitReads(ws_.next_layer());
    // The decorator adds the Origin header to the handshake only when one is given.
    ws_.set_option(websocket::stream_base::decorator([this](websocket::request_type& req) {
      if (!origin_.empty()) req.set(http::field::origin, origin_);
    }));
    ws_.handshake(response_, "127.0.0.1", "/" + running.token + "/events", error_);
  }

  bool open() const { return !error_; }
  beast::error_code error() const { return error_; }

  // Reads one message and parses it as JSON of the form {event, data}.
  Json next() {
    beast::flat_buffer buffer;
    ws_.read(buffer);
    return Json::parse(beast::buffers_to_string(buffer.data()));
  }

  // The next event of that name, skipping others.
  Json next(const std::string& event) {
    // Loops until that event arrives. A read that fails or runs out of time throws and ends the
    // test.
    for (;;) {
      Json message = next();
      if (message["event"] == event) return message["data"];
    }
  }

  void send(const Json& message) { ws_.write(boost::asio::buffer(message.dump())); }

 private:
  boost::asio::io_context io_;
  websocket::stream<tcp::socket> ws_;
  std::string origin_;
  websocket::response_type response_;
  beast::error_code error_;
};

TEST(BrowserShellSockets, AnnouncesItselfStartsAndOpensTheFiles) {
  RunningShell running({"/movies/a.mkv", "/movies/b.mp4"});
  // The window line is printed before the startup hook runs, and at that point shutdown has not
  // yet run.
  EXPECT_EQ(running.printed, "Window: " + running.shell->url() + "\n");
  EXPECT_EQ(running.order, std::vector<std::string>{"startup"});
  EXPECT_EQ(running.stop(), "");
  // The files given at construction reach openFile in the order given.
  EXPECT_EQ(running.opened, (std::vector<std::string>{"/movies/a.mkv", "/movies/b.mp4"}));
  EXPECT_EQ(running.order, (std::vector<std::string>{"startup", "shutdown"}));
}

TEST(BrowserShellSockets, ServesThePageAndCallsOperations) {
  RunningShell running;
  // The page itself needs no Origin header.
  auto page = running.request(http::verb::get, "", "", "");
  EXPECT_EQ(page.result(), http::status::ok);
  EXPECT_NE(page.body().find("<html"), std::string::npos);

  auto echo = running.request(http::verb::post, "call/Echo", "[1, \"two\"]", running.origin());
  EXPECT_EQ(echo.result(), http::status::ok);
  EXPECT_EQ(Json::parse(echo.body()), Json::parse("[1, \"two\"]"));
  // An unknown operation gives 404 and a body that is not a JSON array gives 400. Calls without an
  // Origin header are accepted.
  EXPECT_EQ(running.request(http::verb::post, "call/Nope", "[]", "").result(),
            http::status::not_found);
  EXPECT_EQ(running.request(http::verb::post, "call/Echo", "{}", "").result(),
            http::status::bad_request);
  // The string alone is kMaxRequestBody bytes, and the brackets and quotes add four more, so the
  // body goes over the limit.
  std::string huge = "[\"" + std::string(kMaxRequestBody, 'x') + "\"]";
  EXPECT_EQ(running.request(http::verb::post, "call/Echo", huge, "").result(),
            http::status::payload_too_large);
}

TEST(BrowserShellSockets, RefusesForeignOrigins) {
  RunningShell running;
  // A foreign Origin is refused on calls, on the WebSocket handshake and on a raw upgrade request,
  // while the shell's own origin is accepted.
  EXPECT_EQ(running.request(http::verb::post, "call/Echo", "[]", "http://evil.example").result(),
            http::status::forbidden);
  EventsClient foreign(running, "http://evil.example");
  EXPECT_EQ(foreign.error(), beast::error_code(websocket::error::upgrade_declined));
  auto upgrade = running.request(http::verb::get, "events", "", "http://evil.example",
                                 /*upgrade=*/true);
  EXPECT_EQ(upgrade.result(), http::status::forbidden);
  EventsClient own(running, running.origin());
  EXPECT_TRUE(own.open());
}

TEST(BrowserShellSockets, SendsEventsToEveryPageAndTheLastViewToLateOnes) {
  RunningShell running;
  EventsClient first(running, running.origin());
  ASSERT_TRUE(first.open());
  // The first event a new page gets is the menu. The fake menu has one top-level entry, Edit.
  Json menu = first.next("menu");
  ASSERT_EQ(menu.size(), 1u);

  // Events reach the page in the order they were emitted.
  running.shell->emit("view", Json{{"selected", 1}});
  running.shell->emit("ask", "prefs");
  EXPECT_EQ(first.next(), (Json{{"event", "view"}, {"data", {{"selected", 1}}}}));
  EXPECT_EQ(first.next(), (Json{{"event", "ask"}, {"data", "prefs"}}));

  running.shell->emit("view", Json{{"selected", 2}});
  EXPECT_EQ(first.next("view"), (Json{{"selected", 2}}));
  // The late page, opened without an Origin header, is first sent the last view, selected 2, and
  // not the earlier one.
  EventsClient late(running, "");
  ASSERT_TRUE(late.open());
  EXPECT_EQ(late.next("view"), (Json{{"selected", 2}}));

  // A badge goes to every connected page.
  running.shell->setBadge("42%");
  EXPECT_EQ(first.next("badge"), "42%");
  EXPECT_EQ(late.next("badge"), "42%");
}

TEST(BrowserShellSockets, RunsMenuItemsByTheirIds) {
  RunningShell running;
  EventsClient page(running, running.origin());
  Json menu = page.next("menu");
  // Item ids come only from the menu event. These are the first and second children of Edit.
  std::string undo = menu[0]["children"][0]["id"];
  std::string off = menu[0]["children"][1]["id"];
  // The enabled item runs and gives 200. The disabled one gives 409 and does not run.
  EXPECT_EQ(running.request(http::verb::post, "menu/" + undo, "", "").result(), http::status::ok);
  EXPECT_EQ(running.request(http::verb::post, "menu/" + off, "", "").result(),
            http::status::conflict);
  EXPECT_EQ(running.undone, 1);
}

TEST(BrowserShellSockets, AsksThePageAndWaitsForItsAnswer) {
  RunningShell running;
  Question question{
      "Quit", "Something is playing. Stop it and quit?", {"Quit", "Cancel"}, "Quit", "Cancel"};
  // With no page connected, ask returns nullopt at once instead of waiting.
  EXPECT_EQ(running.shell->ask(question), std::nullopt);  // no page to ask

  EventsClient page(running, running.origin());
  // Waiting for the menu makes sure the page has joined before the question is asked.
  page.next("menu");  // joined
  // ask blocks until it is answered, so it runs on another thread while the test plays the page.
  auto asked = std::async(std::launch::async, [&] { return running.shell->ask(question); });
  Json shown = page.next("question");
  EXPECT_EQ(shown["message"], "Something is playing. Stop it and quit?");
  // The answer names the question by the id the page was shown, plus the label of the chosen
  // button.
  std::string answer = Json{{"id", shown["id"]}, {"button", "Quit"}}.dump();
  EXPECT_EQ(running.request(http::verb::post, "answer", answer, running.origin()).result(),
            http::status::ok);
  EXPECT_EQ(asked.get(), "Quit");
  // Once a question is answered, pages are told that the question with that id is done.
  EXPECT_EQ(page.next("answered")["id"], shown["id"]);
}

TEST(BrowserShellSockets, IsActiveWhileAPageHasTheFocus) {
  RunningShell running;
  EXPECT_FALSE(running.shell->active());
  EventsClient page(running, running.origin());
  page.next("menu");
  // The page reports its focus over the same WebSocket.
  page.send(Json{{"focus", true}});
  // The focus message and this view travel in order; once the view is back, the shell
  // has read the focus too.
  auto settled = [&] {
    running.shell->emit("ask", "sync");
    page.next("ask");
  };
  // Up to 50 round trips before giving up.
  for (int i = 0; i < 50 && !running.shell->active(); ++i)
    settled();
  EXPECT_TRUE(running.shell->active());
  page.send(Json{{"focus", false}});
  for (int i = 0; i < 50 && running.shell->active(); ++i)
    settled();
  EXPECT_FALSE(running.shell->active());
}

TEST(BrowserShellSockets, QuitFromAnotherThreadEndsTheRun) {
  RunningShell running;
  EventsClient page(running, running.origin());
  page.next("menu");
  // quit is called from a thread that is neither the test's nor the shell's.
  std::thread([&] { running.shell->quit(); }).join();
  EXPECT_EQ(running.stop(), "");
  EXPECT_EQ(running.order.back(), "shutdown");
}

TEST(BrowserShellSockets, ReportsAPortInUse) {
  RunningShell running;
  // A second shell on the first one's port. Its run() returns an error that says it can't listen,
  // and it does not throw.
  BrowserShell second(BrowserOptions{uint16_t(running.port), {}, nullptr}, ShellHooks{});
  EXPECT_NE(second.run().find("can't listen"), std::string::npos);
}

}  // namespace
}  // namespace fz
