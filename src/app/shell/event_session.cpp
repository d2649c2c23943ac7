/*
 * Drives one page's WebSocket on the shell's io thread. start sets the timeouts and accepts the
 * upgrade, and onAccept joins the hub and starts a read loop that only picks out focus reports.
 * send queues outgoing events, and the doWrite/onWrite chain writes them one at a time. open_ and
 * closing_ gate send, so nothing is queued before the accept or after close or drop.
 */
#include "app/shell/event_session.h"

#include <chrono>

namespace fz {
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

EventSession::EventSession(boost::asio::ip::tcp::socket&& socket, EventHub& hub)
    : ws_(std::move(socket)), hub_(hub) {}

void EventSession::start(HttpRequest request) {
  request_ = std::move(request);
  // The plain TCP expiry is cleared so that the WebSocket's own handshake and idle timeouts, with
  // keep-alive pings, govern the connection from here on.
  beast::get_lowest_layer(ws_).expires_never();
  websocket::stream_base::timeout timeout{};
  timeout.handshake_timeout = std::chrono::seconds(30);
  timeout.idle_timeout = std::chrono::seconds(60);
  timeout.keep_alive_pings = true;
  ws_.set_option(timeout);
  ws_.read_message_max(kMaxPageMessage);
  ws_.async_accept(request_,
                   beast::bind_front_handler(&EventSession::onAccept, shared_from_this()));
}

void EventSession::onAccept(beast::error_code ec) {
  if (ec) return;
  open_ = true;
  ws_.text(true);
  hub_.join(shared_from_this());
  doRead();
}

void EventSession::doRead() {
  ws_.async_read(buffer_, beast::bind_front_handler(&EventSession::onRead, shared_from_this()));
}

void EventSession::onRead(beast::error_code ec, size_t) {
  if (ec) return drop();
  // Parsed without exceptions. Malformed text gives a discarded value, which is ignored like any
  // message without a boolean "focus" field.
  Json message = Json::parse(beast::buffers_to_string(buffer_.data()), nullptr, false);
  buffer_.consume(buffer_.size());
  if (message.is_object() && message.contains("focus") && message["focus"].is_boolean())
    hub_.setFocus(this, message["focus"].get<bool>());
  doRead();
}

void EventSession::send(const EventMessage& message) {
  if (!open_ || closing_) return;
  if (queue_.size() >= kMaxQueuedEvents) return drop();
  queue_.push_back(message);
  // Only the message that makes the queue non-empty starts a write, because the stream allows one
  // write in flight. Later messages wait for onWrite to chain them.
  if (queue_.size() == 1) doWrite();
}

void EventSession::doWrite() {
  ws_.async_write(boost::asio::buffer(*queue_.front()),
                  beast::bind_front_handler(&EventSession::onWrite, shared_from_this()));
}

void EventSession::onWrite(beast::error_code ec, size_t) {
  if (ec) return drop();
  queue_.pop_front();
  // After close() nothing more is written, and queued messages are left unsent.
  if (!queue_.empty() && !closing_) doWrite();
}

void EventSession::close() {
  if (!open_ || closing_) return;
  closing_ = true;
  hub_.leave(this);
  ws_.async_close(websocket::close_code::going_away,
                  [self = shared_from_this()](beast::error_code) {});
}

// Leaves the hub and shuts the socket; pending operations end with an error.
void EventSession::drop() {
  hub_.leave(this);
  closing_ = true;
  beast::error_code ignored;
  beast::get_lowest_layer(ws_).socket().close(ignored);
}

}  // namespace fz
