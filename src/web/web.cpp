/*
 * Builds and runs the guest web service. The constructor fills the shared WebService (chat, shared
 * document, pictures, movie, activity host) and routes the chat's callbacks to the activity host
 * and the shared document. adopt takes over a listening socket, doAccept starts one HttpSession
 * per connection, and serve runs io_ on kThreads threads. stop closes activities, then chat
 * connections and the acceptor, then waits for requests and side threads before stopping io_ and
 * joining.
 */
#include "web/web.h"

#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>

#include "apps/reel/reel.h"
#include "web/http_session.h"
#include "web/web_service.h"

namespace fz {
using boost::asio::ip::tcp;

Web::Web(WebConfig config)
    : service_(std::make_unique<WebService>()), acceptor_(io_), acceptPause_(io_) {
  service_->key = std::move(config.key);
  service_->ports = config.media;
  service_->maxViewers = config.maxViewers;
  service_->log = std::move(config.log);
  service_->isActivityScript = std::move(config.isActivityScript);
  service_->files = GuestFiles(std::move(config.guestFolder));
  // The chat is made before the shared document, whose broadcast and say hooks call into it.
  service_->chat =
      std::make_unique<Chat>(config.maxViewers, withActivities(std::move(config.callbacks)));
  service_->documents =
      std::make_unique<SharedDocument>(documentHooks(std::move(config.documents)));
  service_->pictures = std::make_unique<Pictures>(std::move(config.pictureKeeper));
  service_->frame = std::move(config.frame);
  // The movie grabs stills through WebService::grab, which queues each behind the other grabs; the
  // lambdas here hold the raw WebService pointer, which lives as long as this Web.
  WebService* grabber = service_.get();
  service_->movie = std::make_shared<ChatMovie>(*service_->chat, *service_->pictures,
                                                [grabber] { return grabber->grab(); });
  std::shared_ptr<apps::Reel> reel = apps::NewReel(config.shelf, service_->log);
  WebService* service = service_.get();
  apps::ChatWires wires;
  // The activities reach guests only through these chat calls.
  wires.sendAll = [service](const Json& message) { service->chat->sendAll(message); };
  wires.sendTo = [service](int64_t id, const Json& message) { service->chat->sendTo(id, message); };
  wires.sendTextTo = [service](int64_t id, std::shared_ptr<const std::string> text) {
    service->chat->sendEncodedTo(id, std::move(text));
  };
  wires.say = [service](const std::string& text) {
    service->chat->say(Json{{"type", "system"}, {"text", text}});
  };
  wires.viewers = [service] { return service->chat->viewers(); };
  service_->apps = std::make_unique<apps::AppHost>(
      std::move(wires),
      apps::Env{service_->movie, std::move(config.shelf), std::move(reel), service_->log, {}});
}

DocumentHooks Web::documentHooks(DocumentCalls calls) {
  WebService* service = service_.get();
  DocumentHooks hooks;
  // The hook gets the whole message, but only its "doc" member is handed to the chat.
  hooks.broadcast = [service](const Json& message) { service->chat->setDocument(message["doc"]); };
  hooks.say = [service](Json line) { service->chat->say(std::move(line)); };
  hooks.log = service_->log;
  hooks.turned = std::move(calls.turned);
  hooks.docPages = std::move(calls.docPages);
  hooks.paced = std::move(calls.paced);
  hooks.docAt = std::move(calls.docAt);
  hooks.convert = std::move(calls.convert);
  hooks.startData = std::move(calls.startData);
  hooks.key = service_->key;
  // A picture the store refuses yields nullopt; the store's error text is dropped here.
  hooks.offer = [service](const std::string& bytes,
                          std::string_view mime) -> std::optional<apps::Picture> {
    Pictures::Put put = service->pictures->put(bytes, mime);
    if (!put.error.empty()) return std::nullopt;
    return put.picture;
  };
  // Pace timers are armed on io_, so they fire on the network threads.
  hooks.arm = asioTimers(io_);
  return hooks;
}

// The guests' activity messages go to the activity host first, then to the host's own
// callbacks, if any. The activity host is made after the chat: these run only once guests
// connect.
ChatCallbacks Web::withActivities(ChatCallbacks callbacks) {
  WebService* service = service_.get();
  auto hello = std::move(callbacks.hello);
  // A host hello that returns a non-object is replaced by an empty object; then each activity
  // member is copied in, overwriting a host member of the same name.
  callbacks.hello = [service, hello](const Viewer& viewer) {
    Json extra = hello ? hello(viewer) : Json::object();
    if (!extra.is_object()) extra = Json::object();
    Json apps = service->apps->hello(viewer);
    for (auto& [name, value] : apps.items())
      extra[name] = std::move(value);
    return extra;
  };
  auto app = std::move(callbacks.app);
  callbacks.app = [service, app](const Viewer& viewer, const Json& message) {
    // The activity host sees each message first, then the host's own callback, if one is set.
    service->apps->message(viewer, message);
    if (app) app(viewer, message);
  };
  auto control = std::move(callbacks.appControl);
  callbacks.appControl = [service, control](const Viewer& viewer, const Json& message) {
    service->apps->control(viewer, message);
    if (control) control(viewer, message);
  };
  auto joined = std::move(callbacks.joined);
  callbacks.joined = [service, joined](const Viewer& viewer) {
    service->apps->joined(viewer);
    if (joined) joined(viewer);
  };
  // Guests' document messages reach the shared document, which checks them.
  callbacks.docPage = [service](const std::string& name, const std::string& token, int64_t page) {
    service->documents->Turn(name, token, page);
  };
  callbacks.docRead = [service](const std::string& name, const std::string& token, int64_t page) {
    service->documents->Reading(name, token, page);
  };
  callbacks.docPages = [service](const std::string& token, int64_t pages) {
    service->documents->SetPages(token, pages);
  };
  callbacks.docPace = [service](const std::string& name, const std::string& token, int64_t pace) {
    service->documents->SetPace(name, token, pace);
  };
  callbacks.docAt = [service](const std::string& token, const std::string& place, bool back) {
    service->documents->SetAt(token, place, back);
  };
  auto left = std::move(callbacks.left);
  callbacks.left = [service, left](const Viewer& viewer) {
    service->apps->left(viewer);
    if (left) left(viewer);
  };
  return callbacks;
}

// stop returns at once if it already ran; then the document, the activities and the chat are
// released in that order.
Web::~Web() {
  stop();
  service_->documents.reset();
  service_->apps.reset();
  // The chat's connections go while the io_context that owns their sockets still exists.
  service_->chat.reset();
}

Chat& Web::chat() {
  return *service_->chat;
}

SharedDocument& Web::documents() {
  return *service_->documents;
}

apps::AppHost& Web::apps() {
  return *service_->apps;
}

const std::string& Web::key() const {
  return service_->key;
}

void Web::setStunUrl(std::string url) {
  service_->setStunUrl(std::move(url));
}

std::string Web::adopt(int listeningSocket) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  // If getsockname fails the descriptor is no socket; it is closed on this and the next failure
  // path, and once assigned the acceptor owns it.
  if (getsockname(listeningSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listeningSocket);
    return "not a socket";
  }
  boost::system::error_code ec;
  // The protocol is taken from the socket's own address family, so an IPv6 socket is assigned as
  // v6.
  acceptor_.assign(address.ss_family == AF_INET6 ? tcp::v6() : tcp::v4(), listeningSocket, ec);
  if (ec) {
    ::close(listeningSocket);
    return ec.message();
  }
  // The port is read back from the socket, so a port picked by the system (httpPort 0) is reported
  // as bound.
  port_ = acceptor_.local_endpoint(ec).port();
  return ec ? ec.message() : "";
}

void Web::doAccept() {
  acceptor_.async_accept(
      boost::asio::make_strand(io_), [this](boost::system::error_code ec, tcp::socket socket) {
        // When stop closes the acceptor, the pending accept ends aborted and the loop stops for
        // good.
        if (ec == boost::asio::error::operation_aborted || !acceptor_.is_open()) return;
        if (!ec) {
          // Chat lines and views are small messages sent as they happen: with Nagle's rule,
          // one sent while the guest still delays its acknowledgement of the last would wait
          // for it (up to 40 ms).
          boost::system::error_code ignored;
          socket.set_option(tcp::no_delay(true), ignored);
          std::make_shared<HttpSession>(std::move(socket), *service_)->run();
          return doAccept();
        }
        // Out of descriptors, most likely: say so and give the system a moment.
        if (service_->log) service_->log("The viewer site could not take a guest: " + ec.message());
        // After a failed accept, the next one waits 100 ms; stop cancels this wait, which then
        // ends with an error and resumes nothing.
        acceptPause_.expires_after(std::chrono::milliseconds(100));
        acceptPause_.async_wait([this](boost::system::error_code waited) {
          if (!waited) doAccept();
        });
      });
}

void Web::stop() {
  if (stopped_) return;
  stopped_ = true;
  // Every activity keeps its state before the guests go, and nobody is told.
  service_->apps->closeAll();
  service_->chat->closeAll();
  // The acceptor is closed on io_ rather than from this thread, alongside its pending accept
  // handler.
  boost::asio::post(io_, [this] {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    acceptPause_.cancel();
  });
  service_->grabs.close();
  // Polls every 20 ms until no chat connection and no busy request remain, giving up after
  // kStopLimit.
  auto deadline = std::chrono::steady_clock::now() + kStopLimit;
  while (std::chrono::steady_clock::now() < deadline &&
         (service_->chat->count() > 0 || service_->busy > 0)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A grab thread holds its connection, which must not outlive the network threads' context;
  // the encoder's own time limit bounds this wait.
  while (service_->asideUnderway > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Only once io_ is stopped do its run loops return, so the joins below can finish.
  io_.stop();
  for (auto& thread : threads_)
    thread.join();
  threads_.clear();
}

WebStart serve(int listeningSocket, WebConfig config) {
  // The constructor is private; serve reaches it as a friend, hence the plain new.
  std::unique_ptr<Web> web(new Web(std::move(config)));
  if (auto error = web->adopt(listeningSocket); !error.empty()) {
    // Marking it stopped makes the destructor's stop return at once: no threads ran and no guest
    // came.
    web->stopped_ = true;
    return {nullptr, "the viewer site did not start: " + error};
  }
  web->doAccept();
  for (int i = 0; i < Web::kThreads; ++i) {
    web->threads_.emplace_back([io = &web->io_] { io->run(); });
  }
  return {std::move(web), ""};
}

WebStart startWeb(WebConfig config) {
  boost::asio::io_context io;
  tcp::acceptor acceptor(io);
  boost::system::error_code ec;
  tcp::endpoint endpoint(boost::asio::ip::address_v4::any(), config.httpPort);
  acceptor.open(endpoint.protocol(), ec);
  // reuse_address lets the port be bound again while earlier connections still linger in
  // TIME_WAIT.
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(boost::asio::socket_base::max_listen_connections, ec);
  if (ec) return {nullptr, "the viewer site did not start: " + ec.message()};
  // release takes the descriptor out of the local acceptor, so it stays open when this function's
  // io_context and acceptor go; serve then owns it.
  return serve(acceptor.release(), std::move(config));
}

}  // namespace fz
