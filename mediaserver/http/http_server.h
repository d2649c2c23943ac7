// A small HTTP/1.1 server on Boost.Beast: one request at a time per connection, answered
// through a callback so that handlers can hold a request (blocking playlist reloads).
#pragma once

#include "mediaserver/core/config.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace fz::mediaserver {

namespace http = boost::beast::http;

struct HttpRequest {
  http::request<http::string_body> message;
  boost::asio::ip::address client;
};
using HttpResponse = http::response<http::string_body>;

// Answers a request. Call it exactly once, on the media thread; calling it after the
// connection has gone is harmless.
using HttpRespond = std::function<void(HttpResponse)>;
// Called on the media thread for every request; may answer at once or later.
using HttpHandler = std::function<void(const HttpRequest&, HttpRespond)>;

// Builds a response with a plain body.
HttpResponse makeResponse(const HttpRequest& request, http::status status, std::string body,
                          std::string_view contentType = "text/plain; charset=utf-8");

class HttpServer {
 public:
  HttpServer(boost::asio::io_context& io, std::string name, const ListenAddress& address,
             const ServerConfig& config, HttpHandler handler);
  ~HttpServer();

  std::string listen();
  void stop();

  static constexpr size_t kMaxBodyBytes = 1024 * 1024;
  static constexpr size_t kMaxHeaderBytes = 16 * 1024;
  static constexpr size_t kMaxConnections = 2000;

  class Connection;

 private:
  void doAccept();

  std::string name_;
  ListenAddress address_;
  const ServerConfig& config_;  // belongs to the server object that owns this one
  HttpHandler handler_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::shared_ptr<std::map<uint64_t, std::weak_ptr<Connection>>> connections_;
  uint64_t nextConnection_ = 0;
  bool stopped_ = false;
};

}  // namespace fz::mediaserver
