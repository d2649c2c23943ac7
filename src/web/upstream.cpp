/*
 * Performs one HTTP exchange with a port on 127.0.0.1. fetchWhole makes a shared Fetch that
 * connects, writes the request, reads one whole response and hands it to done, or hands nullopt on
 * any error. Each asynchronous step binds shared_from_this, so the Fetch lives until its last
 * handler has run. The stream's single expiry covers connect, write and read together.
 */
#include "web/upstream.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/beast/core.hpp>

#include <memory>

namespace fz {
namespace beast = boost::beast;
namespace http = boost::beast::http;
using boost::asio::ip::tcp;

namespace {

class Fetch : public std::enable_shared_from_this<Fetch> {
 public:
  Fetch(boost::asio::any_io_executor executor, HttpRequest request, uint64_t maxBody,
        std::function<void(std::optional<HttpResponse>)> done)
      : stream_(executor), request_(std::move(request)), done_(std::move(done)) {
    // A body longer than maxBody makes the read fail, so done then gets nullopt rather than a cut
    // answer.
    parser_.body_limit(maxBody);
    // A response to HEAD carries no body even when its Content-Length names one, so the parser
    // must not wait for it.
    if (request_.method() == http::verb::head) parser_.skip(true);
  }

  void run(uint16_t port, std::chrono::steady_clock::duration timeout) {
    // The request asks for the connection to close, matching the shutdown after the one response.
    request_.keep_alive(false);
    stream_.expires_after(timeout);
    tcp::endpoint endpoint(boost::asio::ip::address_v4::loopback(), port);
    stream_.async_connect(endpoint,
                          beast::bind_front_handler(&Fetch::onConnect, shared_from_this()));
  }

 private:
  void onConnect(beast::error_code ec) {
    if (ec) return fail();
    http::async_write(stream_, request_,
                      beast::bind_front_handler(&Fetch::onWrite, shared_from_this()));
  }

  void onWrite(beast::error_code ec, size_t) {
    if (ec) return fail();
    http::async_read(stream_, buffer_, parser_,
                     beast::bind_front_handler(&Fetch::onRead, shared_from_this()));
  }

  void onRead(beast::error_code ec, size_t) {
    if (ec) return fail();
    beast::error_code ignored;
    // The response is already complete here, so a failed shutdown is ignored.
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    done_(parser_.release());
  }

  void fail() { done_(std::nullopt); }

  beast::tcp_stream stream_;
  HttpRequest request_;
  beast::flat_buffer buffer_;
  http::response_parser<http::string_body> parser_;
  std::function<void(std::optional<HttpResponse>)> done_;
};

}  // namespace

void fetchWhole(boost::asio::any_io_executor executor, uint16_t port, HttpRequest request,
                std::chrono::steady_clock::duration timeout, uint64_t maxBody,
                std::function<void(std::optional<HttpResponse>)> done) {
  std::make_shared<Fetch>(std::move(executor), std::move(request), maxBody, std::move(done))
      ->run(port, timeout);
}

}  // namespace fz
