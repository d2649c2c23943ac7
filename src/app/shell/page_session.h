// One HTTP connection to the browser shell: reads a request, answers it through the
// routes, and reads the next one while the connection is kept alive. An upgrade to the
// events WebSocket hands the socket over to an EventSession.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <memory>
#include <optional>

#include "app/shell/event_hub.h"
#include "app/shell/routes.h"

namespace fz {

// What every connection of one shell shares. The shell owns all three and keeps them
// until its io_context and worker pool are done.
struct ServerParts {
  const Routes& routes;
  EventHub& hub;
  // Runs requests that may wait on application code, so the io thread never waits.
  boost::asio::thread_pool& workers;
};

class PageSession : public std::enable_shared_from_this<PageSession> {
 public:
  PageSession(boost::asio::ip::tcp::socket&& socket, ServerParts parts);

  void start() { doRead(); }

 private:
  void doRead();
  void onRead(boost::beast::error_code ec, size_t bytes);
  void respond(HttpRequest request);
  void doWrite(HttpResponse response);
  void onWrite(bool keepAlive, boost::beast::error_code ec, size_t bytes);
  void doClose();

  boost::beast::tcp_stream stream_;
  ServerParts parts_;
  boost::beast::flat_buffer buffer_;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> parser_;
  std::shared_ptr<HttpResponse> response_;  // kept alive while it is written
};

}  // namespace fz
