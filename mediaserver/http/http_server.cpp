/*
 * An HTTP/1.1 server in which the acceptor hands each socket to a Connection. The Connection reads
 * one request, passes it to the handler with a respond callback, writes the response and reads the
 * next request if keep-alive allows. Each Connection is kept alive by shared_ptr copies held in
 * its pending operations. The server's registry holds only weak pointers, so stop can close the
 * live ones without owning them. A generation number ties each respond callback to its request, so
 * late or repeated answers are dropped. Timeouts cover reading a request and writing a response,
 * not the time the handler holds it.
 */
#include "mediaserver/http/http_server.h"

#include "mediaserver/core/listener.h"
#include "mediaserver/core/log.h"

#include <boost/beast/core.hpp>

namespace fz::mediaserver {

namespace beast = boost::beast;
namespace asio = boost::asio;

HttpResponse makeResponse(const HttpRequest& request, http::status status, std::string body,
                          std::string_view contentType) {
  // The reply uses the request's HTTP version, so an HTTP/1.0 client gets a 1.0 reply.
  HttpResponse response{status, request.message.version()};
  response.set(http::field::server, "fizzmoot-media");
  response.set(http::field::content_type, contentType);
  response.body() = std::move(body);
  return response;
}

class HttpServer::Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Registry = std::map<uint64_t, std::weak_ptr<Connection>>;

  Connection(asio::ip::tcp::socket socket, const ServerConfig& config, const HttpHandler& handler,
             std::shared_ptr<Registry> registry, uint64_t id)
      : stream_(std::move(socket)),
        config_(config),
        handler_(handler),
        registry_(std::move(registry)),
        id_(id) {
    boost::system::error_code error;
    // remote_endpoint can fail if the peer already left; client_ then keeps its default address.
    auto endpoint = stream_.socket().remote_endpoint(error);
    if (!error) client_ = endpoint.address();
  }

  void start() { doRead(); }

  // Runs once, though it can be reached from read errors, write completion and HttpServer::stop.
  void close() {
    if (closed_) return;
    closed_ = true;
    boost::system::error_code ignored;
    stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    stream_.close();
    // The registry is shared with the server, so erasing works even after the server is gone.
    registry_->erase(id_);
  }

 private:
  void doRead() {
    // A fresh parser for each request, since a Beast parser handles one message.
    parser_.emplace();
    parser_->body_limit(kMaxBodyBytes);
    parser_->header_limit(kMaxHeaderBytes);
    // This timeout also covers idle time between keep-alive requests.
    stream_.expires_after(config_.readTimeout);
    http::async_read(
        stream_, buffer_, *parser_,
        [self = shared_from_this()](beast::error_code error, size_t) { self->onRead(error); });
  }

  void onRead(beast::error_code error) {
    if (closed_) return;
    if (error) {
      // A closed peer, a timeout or a cancel closes quietly; other errors are logged at debug
      // level first.
      if (error != http::error::end_of_stream && error != beast::error::timeout &&
          error != asio::error::operation_aborted) {
        logDebug("[HTTP] request dropped: {}", error.message());
      }
      return close();
    }
    // No timeout while the handler holds the request, so a blocking playlist reload can wait.
    stream_.expires_never();
    HttpRequest request{parser_->release(), client_};
    bool keepAlive = request.message.keep_alive();
    uint64_t generation = ++generation_;
    handler_(request, [self = shared_from_this(), keepAlive, generation](HttpResponse response) {
      self->write(std::move(response), keepAlive, generation);
    });
  }

  void write(HttpResponse response, bool keepAlive, uint64_t generation) {
    // Drops the answer if the connection closed, a newer request began, or this request was
    // already answered. A second call for generation 3 finds answered_ == 3 and returns.
    if (closed_ || generation != generation_ || answered_ == generation) return;
    answered_ = generation;
    response.keep_alive(keepAlive);
    response.prepare_payload();
    // Kept in a member because async_write needs the message to live until it completes.
    response_ = std::make_shared<HttpResponse>(std::move(response));
    stream_.expires_after(config_.writeTimeout);
    http::async_write(stream_, *response_,
                      [self = shared_from_this(), keepAlive](beast::error_code error, size_t) {
                        self->response_.reset();
                        if (self->closed_) return;
                        // Closes after a write error or when the request did not keep the
                        // connection alive. Otherwise it reads the next request.
                        if (error || !keepAlive) return self->close();
                        self->doRead();
                      });
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<HttpResponse> response_;
  asio::ip::address client_;
  const ServerConfig& config_;
  const HttpHandler& handler_;  // owned by the HttpServer, which closes connections first
  std::shared_ptr<Registry> registry_;
  uint64_t id_;
  uint64_t generation_ = 0;
  uint64_t answered_ = 0;
  bool closed_ = false;
};

HttpServer::HttpServer(asio::io_context& io, std::string name, const ListenAddress& address,
                       const ServerConfig& config, HttpHandler handler)
    : name_(std::move(name)),
      address_(address),
      config_(config),
      handler_(std::move(handler)),
      acceptor_(io),
      connections_(std::make_shared<std::map<uint64_t, std::weak_ptr<Connection>>>()) {}

HttpServer::~HttpServer() {
  stop();
}

std::string HttpServer::listen() {
  if (auto error = openListener(acceptor_, address_); !error.empty()) return error;
  logInfo("[{}] listener opened on {}", name_, address_.text());
  doAccept();
  return "";
}

void HttpServer::stop() {
  if (stopped_) return;
  stopped_ = true;
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  // Iterates a copy because each close erases its own entry from the shared map.
  auto connections = *connections_;
  for (auto& [id, weak] : connections) {
    if (auto connection = weak.lock()) connection->close();
  }
  connections_->clear();
}

void HttpServer::doAccept() {
  acceptor_.async_accept(
      [this](const boost::system::error_code& error, asio::ip::tcp::socket socket) {
        // After stop, or when the acceptor was closed, the accept loop ends instead of re-arming.
        if (stopped_ || error == asio::error::operation_aborted) return;
        // At kMaxConnections the accepted socket is dropped, which closes it, and accepting goes
        // on.
        if (!error && connections_->size() < kMaxConnections) {
          // Ids are never reused, so a closed connection's erase cannot remove a newer entry.
          uint64_t id = nextConnection_++;
          auto connection =
              std::make_shared<Connection>(std::move(socket), config_, handler_, connections_, id);
          (*connections_)[id] = connection;
          connection->start();
        }
        doAccept();
      });
}

}  // namespace fz::mediaserver
