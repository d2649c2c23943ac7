// Streams one HLS answer from the media server to a guest, a buffer at a time, so that
// segments are never held whole.
#pragma once

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <array>
#include <functional>
#include <memory>

#include "web/http_types.h"

namespace fz {

class HlsRelay : public std::enable_shared_from_this<HlsRelay> {
 public:
  // How the exchange ended: the media server could not be reached before anything was sent
  // to the guest (the caller answers 502), the whole answer reached the guest, or the
  // exchange broke after the guest got the header (the caller closes the connection).
  enum class Outcome { unreachable, done, broken };

  static constexpr size_t kChunkBytes = 64 * 1024;

  // `guest` is the guest's connection, owned by the caller, who keeps it (and itself) alive
  // through `keepAlive` until `done` runs. Everything runs on the guest stream's executor.
  HlsRelay(boost::beast::tcp_stream& guest, std::shared_ptr<void> keepAlive, bool keepOpen,
           std::function<void(Outcome)> done);

  void run(uint16_t port, HttpRequest forward);

 private:
  void onConnect(boost::beast::error_code ec);
  void onForwarded(boost::beast::error_code ec, size_t);
  void onHeader(boost::beast::error_code ec, size_t);
  void onHeaderSent(boost::beast::error_code ec, size_t);
  void readSome();
  void onBodyRead(boost::beast::error_code ec, size_t);
  void onBodySent(boost::beast::error_code ec, size_t);
  void finish(Outcome outcome);

  boost::beast::tcp_stream& guest_;
  std::shared_ptr<void> keepAlive_;
  bool keepOpen_;
  std::function<void(Outcome)> done_;
  boost::beast::tcp_stream upstream_;
  HttpRequest forward_;
  boost::beast::flat_buffer upstreamBuffer_;
  boost::beast::http::response_parser<boost::beast::http::buffer_body> parser_;
  boost::beast::http::response<boost::beast::http::buffer_body> answer_;
  std::unique_ptr<boost::beast::http::response_serializer<boost::beast::http::buffer_body>>
      serializer_;
  std::array<char, kChunkBytes> chunk_{};
};

}  // namespace fz
