// One page's events WebSocket. Events go out one write at a time from a bounded queue;
// a page too slow to take them is disconnected (its bridge reconnects and is sent the
// kept events again). The page sends back only its focus: {"focus": true or false}.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <deque>
#include <memory>

#include "app/shell/event_hub.h"
#include "app/shell/routes.h"

namespace fz {

// Events waiting for a slow page before it is disconnected.
inline constexpr size_t kMaxQueuedEvents = 256;
// The largest message a page may send.
inline constexpr size_t kMaxPageMessage = 4096;

class EventSession : public std::enable_shared_from_this<EventSession> {
 public:
  // `hub` is owned by the shell, whose io_context runs every handler of this session.
  EventSession(boost::asio::ip::tcp::socket&& socket, EventHub& hub);

  // Completes the upgrade asked by `request`, then joins the hub.
  void start(HttpRequest request);

  // Queues a message for the page (io thread).
  void send(const EventMessage& message);

  // Closes the socket politely (io thread).
  void close();

 private:
  void onAccept(boost::beast::error_code ec);
  void doRead();
  void onRead(boost::beast::error_code ec, size_t bytes);
  void doWrite();
  void onWrite(boost::beast::error_code ec, size_t bytes);
  void drop();

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  EventHub& hub_;
  HttpRequest request_;
  boost::beast::flat_buffer buffer_;
  std::deque<EventMessage> queue_;
  bool open_ = false;
  bool closing_ = false;
};

}  // namespace fz
