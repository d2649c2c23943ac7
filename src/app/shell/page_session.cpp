/*
 * Moves one connection through read, respond, write and read again. Every handler holds
 * shared_from_this, so the session lives while any operation is pending. Requests that may block
 * are answered on the worker pool, and their response is posted back to the stream's executor
 * before it is written. A WebSocket upgrade to the events route releases the socket to an
 * EventSession.
 */
#include "app/shell/page_session.h"

#include <boost/asio/post.hpp>

#include <chrono>

#include "app/shell/event_session.h"

namespace fz {
namespace beast = boost::beast;
namespace http = boost::beast::http;

namespace {
// How long a connection may take to send a request, or sit idle between requests.
constexpr auto kRequestTimeout = std::chrono::seconds(30);
}  // namespace

PageSession::PageSession(boost::asio::ip::tcp::socket&& socket, ServerParts parts)
    : stream_(std::move(socket)), parts_(parts) {}

void PageSession::doRead() {
  // A fresh parser for each request, since a Beast request_parser reads one message only.
  parser_.emplace();
  parser_->body_limit(kMaxRequestBody);
  // The timer covers the whole read, so a client that sends slowly or sits idle is dropped after
  // 30 seconds.
  stream_.expires_after(kRequestTimeout);
  http::async_read(stream_, buffer_, *parser_,
                   beast::bind_front_handler(&PageSession::onRead, shared_from_this()));
}

void PageSession::onRead(beast::error_code ec, size_t) {
  if (ec == http::error::end_of_stream) return doClose();
  if (ec == http::error::body_limit) {
    // 11 is HTTP/1.1. keep_alive(false) makes onWrite close the connection after this answer.
    HttpResponse response{http::status::payload_too_large, 11};
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.body() = "the request is too large";
    response.keep_alive(false);
    response.prepare_payload();
    return doWrite(std::move(response));
  }
  // Any other error, the timeout included, ends the session without an answer.
  if (ec) return;
  HttpRequest request = parser_->release();
  if (isEventsUpgrade(request)) {
    if (auto refusal = refuseEvents(request, parts_.routes)) {
      refusal->keep_alive(false);
      return doWrite(std::move(*refusal));
    }
    auto events = std::make_shared<EventSession>(stream_.release_socket(), parts_.hub);
    return events->start(std::move(request));
  }
  respond(std::move(request));
}

void PageSession::respond(HttpRequest request) {
  if (!mayBlock(request)) return doWrite(handleRequest(request, parts_.routes));
  // The request moves into the worker task, and the response is posted back so that only the
  // stream's executor touches the stream.
  boost::asio::post(parts_.workers, [self = shared_from_this(), request = std::move(request)] {
    HttpResponse response = handleRequest(request, self->parts_.routes);
    boost::asio::post(
        self->stream_.get_executor(),
        [self, response = std::move(response)]() mutable { self->doWrite(std::move(response)); });
  });
}

void PageSession::doWrite(HttpResponse response) {
  // The response is held in a member because async_write needs it to outlive this call.
  response_ = std::make_shared<HttpResponse>(std::move(response));
  stream_.expires_after(kRequestTimeout);
  http::async_write(stream_, *response_,
                    beast::bind_front_handler(&PageSession::onWrite, shared_from_this(),
                                              response_->keep_alive()));
}

void PageSession::onWrite(bool keepAlive, beast::error_code ec, size_t) {
  response_.reset();
  if (ec) return;
  if (!keepAlive) return doClose();
  doRead();
}

void PageSession::doClose() {
  beast::error_code ignored;
  // Only the send side is shut down; the socket itself closes when the last reference to the
  // session is released.
  stream_.socket().shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
}

}  // namespace fz
