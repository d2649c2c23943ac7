/*
 * Relays one HLS request to the media server on the loopback address and streams the answer back.
 * The chain of handlers connects, forwards the request, reads the upstream header, and writes a
 * reshaped header to the guest. It then alternates reads into chunk_ with writes of the same bytes
 * through a buffer_body serializer, so at most one 64 KiB chunk is held at a time. Each step holds
 * shared_from_this, and finish closes upstream and calls done_ once with the outcome.
 */
#include "web/hls_relay.h"

#include <boost/asio/ip/address_v4.hpp>

#include <limits>

#include "web/guard.h"
#include "web/proxy_rules.h"

namespace fz {
namespace beast = boost::beast;
namespace http = boost::beast::http;
using boost::asio::ip::tcp;

namespace {
// The media server holds low-latency playlist requests open for a few seconds at most.
constexpr auto kUpstreamTimeout = std::chrono::seconds(30);
// A guest that takes longer than this to take one chunk is let go.
constexpr auto kGuestWriteTimeout = std::chrono::seconds(60);
}  // namespace

HlsRelay::HlsRelay(beast::tcp_stream& guest, std::shared_ptr<void> keepAlive, bool keepOpen,
                   std::function<void(Outcome)> done)
    : guest_(guest),
      keepAlive_(std::move(keepAlive)),
      keepOpen_(keepOpen),
      done_(std::move(done)),
      upstream_(guest.get_executor()) {
  // The relay never holds a whole body, so the parser's default body limit is lifted for segments
  // of any size.
  parser_.body_limit(std::numeric_limits<std::uint64_t>::max());
}

void HlsRelay::run(uint16_t port, HttpRequest forward) {
  forward_ = std::move(forward);
  // The upstream connection carries just this request, so the media server is told to close after
  // it.
  forward_.keep_alive(false);
  // A HEAD answer has a Content-Length but no body, and skip keeps the parser from waiting for
  // one.
  if (forward_.method() == http::verb::head) parser_.skip(true);
  upstream_.expires_after(kUpstreamTimeout);
  tcp::endpoint endpoint(boost::asio::ip::address_v4::loopback(), port);
  upstream_.async_connect(endpoint,
                          beast::bind_front_handler(&HlsRelay::onConnect, shared_from_this()));
}

void HlsRelay::onConnect(beast::error_code ec) {
  if (ec) return finish(Outcome::unreachable);
  upstream_.expires_after(kUpstreamTimeout);
  http::async_write(upstream_, forward_,
                    beast::bind_front_handler(&HlsRelay::onForwarded, shared_from_this()));
}

void HlsRelay::onForwarded(beast::error_code ec, size_t) {
  if (ec) return finish(Outcome::unreachable);
  upstream_.expires_after(kUpstreamTimeout);
  http::async_read_header(upstream_, upstreamBuffer_, parser_,
                          beast::bind_front_handler(&HlsRelay::onHeader, shared_from_this()));
}

void HlsRelay::onHeader(beast::error_code ec, size_t) {
  if (ec) return finish(Outcome::unreachable);
  const auto& upstream = parser_.get();
  answer_.result(upstream.result());
  answer_.version(11);
  shapeHlsHeaders(upstream, answer_);
  setFixedHeaders(answer_);
  answer_.keep_alive(keepOpen_);
  // A known length is passed through. A body of unknown length is sent chunked. An answer that has
  // already ended, or a HEAD, gets length 0.
  if (auto length = parser_.content_length()) {
    answer_.content_length(*length);
  } else if (!parser_.is_done() && forward_.method() != http::verb::head) {
    answer_.chunked(true);
  } else {
    answer_.content_length(0);
  }
  // With no data and more set, the serializer has nothing to write beyond the header yet.
  answer_.body().data = nullptr;
  answer_.body().more = true;
  serializer_ = std::make_unique<http::response_serializer<http::buffer_body>>(answer_);
  if (forward_.method() == http::verb::head) serializer_->split(true);
  guest_.expires_after(kGuestWriteTimeout);
  http::async_write_header(guest_, *serializer_,
                           beast::bind_front_handler(&HlsRelay::onHeaderSent, shared_from_this()));
}

void HlsRelay::onHeaderSent(beast::error_code ec, size_t) {
  // No guest timer runs while waiting on upstream, whose own timer covers that wait.
  guest_.expires_never();
  if (ec) return finish(Outcome::broken);
  if (forward_.method() == http::verb::head) return finish(Outcome::done);
  readSome();
}

void HlsRelay::readSome() {
  // With upstream finished, an empty last buffer with more unset lets the serializer end the body,
  // writing the closing chunk when chunked.
  if (parser_.is_done()) {
    answer_.body().data = nullptr;
    answer_.body().size = 0;
    answer_.body().more = false;
    guest_.expires_after(kGuestWriteTimeout);
    return http::async_write(guest_, *serializer_,
                             beast::bind_front_handler(&HlsRelay::onBodySent, shared_from_this()));
  }
  // The parser fills chunk_, and afterwards body().size holds the room left in it.
  parser_.get().body().data = chunk_.data();
  parser_.get().body().size = chunk_.size();
  upstream_.expires_after(kUpstreamTimeout);
  http::async_read_some(upstream_, upstreamBuffer_, parser_,
                        beast::bind_front_handler(&HlsRelay::onBodyRead, shared_from_this()));
}

void HlsRelay::onBodyRead(beast::error_code ec, size_t) {
  // Beast reports need_buffer when the chunk is full, which here just means this chunk is ready.
  if (ec == http::error::need_buffer) ec = {};
  if (ec) return finish(Outcome::broken);
  // For example, if the parser leaves 61440 of 65536 bytes free, 4096 bytes came in.
  size_t filled = chunk_.size() - parser_.get().body().size;
  // Nothing arrived and more is due, so read again rather than send an empty buffer.
  if (filled == 0 && !parser_.is_done()) return readSome();
  answer_.body().data = filled ? chunk_.data() : nullptr;
  answer_.body().size = filled;
  answer_.body().more = !parser_.is_done();
  guest_.expires_after(kGuestWriteTimeout);
  http::async_write(guest_, *serializer_,
                    beast::bind_front_handler(&HlsRelay::onBodySent, shared_from_this()));
}

void HlsRelay::onBodySent(beast::error_code ec, size_t) {
  guest_.expires_never();
  // need_buffer here means the serializer has sent the chunk and wants more data.
  if (ec == http::error::need_buffer) ec = {};
  if (ec) return finish(Outcome::broken);
  if (serializer_->is_done()) return finish(Outcome::done);
  readSome();
}

void HlsRelay::finish(Outcome outcome) {
  beast::error_code ignored;
  upstream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
  upstream_.close();
  // done_ and keepAlive_ are moved out, so the callback runs at most once. The caller's object
  // then stays alive until the callback returns, even if the caller starts a new exchange on the
  // stream.
  auto done = std::move(done_);
  auto keepAlive = std::move(keepAlive_);
  if (done) done(outcome);
}

}  // namespace fz
