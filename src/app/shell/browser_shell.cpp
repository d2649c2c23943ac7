#include "app/shell/browser_shell.h"

#include <fmt/format.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <iostream>

#include "app/shell/listener.h"
#include "app/shell/open_url.h"
#include "util/random.h"

namespace fz {
namespace {

using boost::asio::ip::tcp;

// How long open connections get to close when the shell stops.
constexpr auto kCloseGrace = std::chrono::milliseconds(500);

// Invalid UTF-8 is replaced instead of making dump throw; the shared const string lets every
// page's broadcast use one copy.
EventMessage eventMessage(const std::string& event, const Json& data) {
  Json message{{"event", event}, {"data", data}};
  return std::make_shared<const std::string>(
      message.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

BrowserShell::BrowserShell(BrowserOptions options, ShellHooks hooks)
    : options_(std::move(options)), hooks_(std::move(hooks)) {
  // The random token becomes part of the page URL below.
  routes_.token = randomToken();
  routes_.bindings = hooks_.bindings;
  routes_.page = this;
  // Gives the hub a question event for each question still pending.
  hub_.owed = [this] {
    std::vector<EventMessage> owed;
    for (const Json& question : questions_.pending())
      owed.push_back(eventMessage("question", question));
    return owed;
  };
  // When the last page leaves, open questions fail, so ask calls waiting on them return.
  hub_.lastLeft = [this] { questions_.failAll(); };
}

BrowserShell::~BrowserShell() {
  stop();
  workers_.join();
}

std::string BrowserShell::listen() {
  boost::system::error_code ec;
  tcp::acceptor acceptor(io_);
  tcp::endpoint endpoint(boost::asio::ip::make_address_v4("127.0.0.1"), options_.port);
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  // Each step runs only if the ones before it succeeded, so ec holds the first failure.
  if (!ec) acceptor.listen(boost::asio::socket_base::max_listen_connections, ec);
  if (ec) return fmt::format("can't listen on 127.0.0.1:{}: {}", options_.port, ec.message());
  // Reads the bound port back, so the URL is right even when the system picked the port.
  uint16_t port = acceptor.local_endpoint().port();
  routes_.origin = fmt::format("http://127.0.0.1:{}", port);
  {
    std::lock_guard lock(urlMu_);
    // Guarded because url() may be read from other threads.
    url_ = routes_.origin + "/" + routes_.token + "/";
  }
  listener_ = std::make_shared<Listener>(std::move(acceptor), ServerParts{routes_, hub_, workers_});
  listener_->start();
  return "";
}

std::string BrowserShell::run() {
  if (std::string error = listen(); !error.empty()) return error;
  std::cout << "Window: " << url() << std::endl;
  if (hooks_.menu) setMenu(hooks_.menu());
  if (hooks_.startup) hooks_.startup(*this);
  if (hooks_.openFile)
    for (const std::string& file : options_.files)
      hooks_.openFile(file);
  // Blocks until stopServing stops the loop.
  io_.run();
  // Calls still running finish before the application shuts down.
  workers_.join();
  if (hooks_.shutdown) hooks_.shutdown();
  return "";
}

void BrowserShell::stop() {
  // exchange makes stop run once; the actual shutdown is posted so it happens on the loop's
  // thread.
  if (stopping_.exchange(true)) return;
  questions_.close();
  boost::asio::post(io_, [this] { stopServing(); });
}

// First every socket is asked to close, then after a grace period the loop is stopped.
void BrowserShell::stopServing() {
  if (listener_) listener_->stop();
  hub_.closeAll();
  auto timer = std::make_shared<boost::asio::steady_timer>(io_, kCloseGrace);
  timer->async_wait([this, timer](boost::system::error_code) { io_.stop(); });
}

std::string BrowserShell::url() const {
  std::lock_guard lock(urlMu_);
  return url_;
}

void BrowserShell::log(const std::string& text) {
  if (options_.log)
    options_.log(text);
  else
    std::cerr << text << std::endl;
}

void BrowserShell::emit(const std::string& event, const Json& data) {
  // The message is built on the caller's thread and broadcast on the loop's thread.
  boost::asio::post(
      io_, [this, event, message = eventMessage(event, data)] { hub_.broadcast(event, message); });
}

std::optional<std::string> BrowserShell::ask(const Question& question) {
  // With no page open, there is nobody to answer, so ask returns nullopt at once.
  if (hub_.pages() == 0) return std::nullopt;
  Json data;
  int64_t id = questions_.open(question, data);
  // A page that left after the check above has failed the question already, or does
  // so now: the hub counts a page out before it fails the open questions.
  if (hub_.pages() == 0) questions_.failAll();
  emit("question", data);
  std::optional<std::string> button = questions_.wait(id);
  // Tells pages the question with this id is settled, whatever the outcome.
  emit("answered", Json{{"id", id}});
  return button;
}

bool BrowserShell::answer(int64_t id, const std::optional<std::string>& button) {
  return questions_.answer(id, button);
}

std::optional<std::string> BrowserShell::clipboardText() {
  std::lock_guard lock(clipboardMu_);
  return clipboard_;
}

void BrowserShell::setClipboardText(const std::string& text) {
  {
    std::lock_guard lock(clipboardMu_);
    clipboard_ = text;
  }
  emit("clipboard", text);
}

void BrowserShell::setMenu(const std::vector<MenuItem>& menu) {
  emit("menu", menu_.set(menu));
}

MenuOutcome BrowserShell::runMenuItem(const std::string& id) {
  std::optional<MenuItem> item = menu_.find(id);
  if (!item) return MenuOutcome::unknown;
  if (!item->enabled) return MenuOutcome::disabled;
  // An item's action takes precedence over its role. Quit goes ahead only when there is no
  // beforeClose hook or the hook returns true.
  if (item->action) {
    item->action();
  } else if (item->role == "quit") {
    if (!hooks_.beforeClose || hooks_.beforeClose()) quit();
  } else if (item->role == "hide") {
    hide();
  }
  return MenuOutcome::ran;
}

void BrowserShell::openURL(const std::string& url) {
  if (std::string error = openWithXdgOpen(url); !error.empty())
    log(fmt::format("Couldn't open {}: {}", url, error));
}

void BrowserShell::notify(const std::string& title, const std::string& text) {
  emit("notify", Json{{"title", title}, {"text", text}});
}

void BrowserShell::setBadge(const std::string& text) {
  emit("badge", text);
}

bool BrowserShell::active() {
  return hub_.active();
}

void BrowserShell::hide() {
  emit("hide", nullptr);
}

void BrowserShell::show() {
  emit("show", nullptr);
}

// Quitting is the same as stopping the shell.
void BrowserShell::quit() {
  stop();
}

std::string runBrowserShell(BrowserOptions options, ShellHooks hooks) {
  BrowserShell shell(std::move(options), std::move(hooks));
  return shell.run();
}

}  // namespace fz
