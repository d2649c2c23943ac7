// The guest web service: one HTTP server for the party's guests (the key guard, the routes,
// the proxies into the media server) and the chat behind it.
//
// The host starts it with `startWeb` (listening on every interface at the HTTP port) or, in a
// process that was handed the listening socket, with `serve`. It then feeds the guests'
// state through `chat()` (setSubtitles, setPosition, setSchedule, ...), reads who is there
// (`chat().count()`, `viewers()`, `names()`), talks to guests (`sendAll`, `sendTo`, `say`)
// and ends it with `stop()`, or by dropping the `Web`.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "apps/movie.h"
#include "util/logger.h"
#include "web/chat.h"
#include "web/chat_types.h"
#include "web/guest_files.h"
#include "web/router.h"
#include "web/shared_document.h"

namespace fz {

class PictureKeeper;
struct WebService;
namespace apps {
class AppHost;
}  // namespace apps
struct WebStart;

// What the shared document tells whoever shows it (each may be empty; see shared_document.h).
struct DocumentCalls {
  std::function<void(int64_t)> turned;            // a guest asked for a page
  std::function<void(int64_t)> docPages;          // a text's page count is known
  std::function<void()> paced;                    // the pace timer fired
  std::function<void(const std::string&)> docAt;  // a database moved to a location
  Converter convert;                              // turns a text into its reading text
  StartData startData;  // starts a database's Datasette; empty: no Python in this build
};

// How the host configures its guest service.
struct WebConfig {
  std::string key;           // the party key: the first segment of every guest URL
  uint16_t httpPort = 8765;  // startWeb only; 0 picks a free port (tests)
  MediaPorts media;          // the media server's api, hls and webrtc ports on 127.0.0.1
  int maxViewers = 0;        // guest limit for the chat and WebRTC playback; 0 or less: none
  Logger log;                // log lines of the service (may be empty)
  ChatCallbacks callbacks;   // where guests' messages go (see chat_types.h); the document
                             // messages go to the shared document instead
  DocumentCalls documents;
  // Whether a name is the script name of an activity kind (served under apps/); may be empty.
  std::function<bool(std::string_view)> isActivityScript;
  // Where the activities keep their state (the party file); none keeps nothing.
  std::shared_ptr<apps::Shelf> shelf;
  // Where pictures outlive the session (the party file); none keeps them for this session.
  std::shared_ptr<PictureKeeper> pictureKeeper;
  // A still of what is showing; empty: nothing ever is.
  std::function<apps::Movie::Frame()> frame;
  // A folder of guest files used instead of the built-in copy when it holds viewer.html.
  std::string guestFolder = installedGuestFolder();
};

class Web {
 public:
  // The network threads that run every connection.
  static constexpr int kThreads = 2;
  static constexpr std::chrono::seconds kStopLimit{5};

  ~Web();
  Web(const Web&) = delete;
  Web& operator=(const Web&) = delete;

  // The chat: connections, names, history and the host's state feeds.
  Chat& chat();
  // The port the service listens on.
  uint16_t port() const { return port_; }
  const std::string& key() const;
  // The STUN server's URL ("stun:" + host + ":3478") while one is in use, else empty; the
  // status route offers it to guests as their ICE server.
  void setStunUrl(std::string url);
  // The open activities.
  apps::AppHost& apps();
  // The document shown to guests and the reading pace.
  SharedDocument& documents();
  // Stops every activity silently (each keeper saves), closes every chat connection (1001
  // "host left"), stops accepting, and gives the requests under way up to 5 s before
  // everything ends. Safe to call twice.
  void stop();

 private:
  friend WebStart serve(int listeningSocket, WebConfig config);

  explicit Web(WebConfig config);
  std::string adopt(int listeningSocket);
  ChatCallbacks withActivities(ChatCallbacks callbacks);
  DocumentHooks documentHooks(DocumentCalls calls);
  void doAccept();

  boost::asio::io_context io_;
  std::unique_ptr<WebService> service_;
  boost::asio::ip::tcp::acceptor acceptor_;
  boost::asio::steady_timer acceptPause_;
  uint16_t port_ = 0;
  std::vector<std::thread> threads_;
  bool stopped_ = false;
};

// A started service, or the reason it did not start.
struct WebStart {
  std::unique_ptr<Web> web;
  std::string error;  // empty on success
};

// Listens on TCP 0.0.0.0 at `config.httpPort` and serves. On failure the error reads
// "the viewer site did not start: " followed by the reason.
WebStart startWeb(WebConfig config);

// Serves on a listening TCP socket that is already bound and listening (for instance one
// inherited from another process); the service takes the descriptor over and closes it when
// it ends. On failure the descriptor is closed and the error says why.
WebStart serve(int listeningSocket, WebConfig config);

}  // namespace fz
