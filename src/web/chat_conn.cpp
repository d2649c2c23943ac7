/*
 * Serves one guest's WebSocket. start accepts the upgrade and admit returns the number and hello,
 * or a refusal when the party is full. Then a read loop, a one-at-a-time write queue and a ping
 * timer run together. Every handler runs on the stream's executor and captures a shared pointer,
 * which keeps the connection alive until its last handler ends. closeSocket is the one place that
 * stops the timers and the socket. finish, reached when a read fails, also removes the connection
 * from the chat.
 */
#include "web/chat_conn.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include "web/chat.h"
#include "web/json_text.h"

namespace fz {
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;

ChatConn::ChatConn(boost::asio::ip::tcp::socket socket, Chat& chat)
    : ws_(std::move(socket)),
      chat_(chat),
      pingTimer_(ws_.get_executor()),
      writeTimer_(ws_.get_executor()),
      readTimer_(ws_.get_executor()),
      closeTimer_(ws_.get_executor()),
      inbox_(std::chrono::steady_clock::now()) {}

void ChatConn::start(HttpRequest upgrade) {
  upgrade_ = std::move(upgrade);
  boost::asio::dispatch(ws_.get_executor(), [self = shared_from_this()] {
    // The TCP stream's own timeouts are switched off because the timers below enforce every
    // deadline.
    beast::get_lowest_layer(self->ws_).expires_never();
    // The read deadline is our own (see armReadDeadline); so are the pings.
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(10);
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    self->ws_.set_option(timeouts);
    // A raw pointer avoids a shared pointer stored inside the stream that would keep the
    // connection alive forever.
    ChatConn* conn = self.get();  // the callback runs only inside this connection's reads
    self->ws_.control_callback([conn](websocket::frame_type kind, beast::string_view) {
      // Each pong restarts the 45-second read deadline, so a guest who is silent but answers pings
      // stays connected.
      if (kind == websocket::frame_type::pong) conn->armReadDeadline();
    });
    self->ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
      response.set(boost::beast::http::field::cache_control, "no-store");
      response.set("X-Robots-Tag", "noindex, nofollow, noarchive");
      response.set("Referrer-Policy", "no-referrer");
    }));
    // Messages over 2 MiB fail the read, which ends the connection through finish.
    self->ws_.read_message_max(kMaxMessageBytes);
    self->ws_.async_accept(self->upgrade_, beast::bind_front_handler(&ChatConn::onAccept, self));
  });
}

void ChatConn::onAccept(beast::error_code ec) {
  if (ec) return;
  // The upgrade request is needed only for the handshake, so it is released here.
  upgrade_ = {};
  auto admission = chat_.admit(shared_from_this());
  if (!admission) return refuseFull();
  id_ = admission->first;
  admitted_ = true;
  // The hello is queued before admitted_ matters to anyone else and written before any broadcast,
  // because queue posts after this handler.
  out_.push_back(std::make_shared<const std::string>(encodeJson(admission->second)));
  doWrite();
  // The joined callback first sees the guest unnamed, and rename calls it again once the guest
  // chooses a name.
  if (chat_.callbacks_.joined) chat_.callbacks_.joined(Viewer{id_, ""});
  doRead();
  schedulePing();
}

void ChatConn::refuseFull() {
  // The shared pointer is captured in the handler so the buffer outlives the asynchronous write.
  auto full = std::make_shared<const std::string>(R"({"type":"full"})");
  ws_.text(true);
  ws_.async_write(boost::asio::buffer(*full),
                  [self = shared_from_this(), full](beast::error_code ec, size_t) {
                    if (ec) return self->closeSocket();
                    // A refused connection gets close code 1013 "try again later" and was never
                    // added to the chat.
                    self->ws_.async_close(websocket::close_code::try_again_later,
                                          [self](beast::error_code) { self->closeSocket(); });
                  });
}

void ChatConn::armReadDeadline() {
  if (closed_) return;
  // Re-arming cancels the pending wait, whose handler then gets an error and leaves the socket
  // open.
  readTimer_.expires_after(kReadDeadline);
  readTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec) self->closeSocket();
  });
}

void ChatConn::doRead() {
  armReadDeadline();
  ws_.async_read(buffer_, beast::bind_front_handler(&ChatConn::onRead, shared_from_this()));
}

void ChatConn::onRead(beast::error_code ec, size_t) {
  // Any read error, including the socket closed by closeSocket, ends here, and finish then removes
  // the guest once.
  if (ec) return finish();
  if (ws_.got_text()) {
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    // The inbox needs to know whether the guest has a name to decide what the guest may send.
    bool named = !chat_.nameOf(id_).empty();
    GuestAction action = inbox_.receive(text, named, std::chrono::steady_clock::now());
    // monostate means the inbox produced nothing to act on.
    if (!std::holds_alternative<std::monostate>(action)) chat_.act(id_, std::move(action));
  } else {
    // Binary frames are discarded unread.
    buffer_.consume(buffer_.size());
  }
  if (!closed_) doRead();
}

void ChatConn::queue(std::shared_ptr<const std::string> message) {
  boost::asio::post(ws_.get_executor(), [self = shared_from_this(), message = std::move(message)] {
    // Messages for a refused or closed connection are dropped.
    if (self->closed_ || !self->admitted_) return;
    // 256 messages already waiting means the guest is not keeping up, so the connection is closed
    // instead of growing memory.
    if (self->out_.size() >= kQueueLimit) return self->closeSocket();
    self->out_.push_back(message);
    // Only one async_write may be in flight, and onWrite resumes the queue.
    if (!self->writing_) self->doWrite();
  });
}

void ChatConn::doWrite() {
  if (closed_ || out_.empty()) return;
  writing_ = true;
  ws_.text(true);
  writeTimer_.expires_after(kWriteDeadline);
  // A write that takes more than 10 seconds closes the socket.
  writeTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (!ec) self->closeSocket();
  });
  ws_.async_write(boost::asio::buffer(*out_.front()),
                  beast::bind_front_handler(&ChatConn::onWrite, shared_from_this()));
}

void ChatConn::onWrite(beast::error_code ec, size_t) {
  writing_ = false;
  writeTimer_.cancel();
  if (ec) return closeSocket();
  // The front message is popped only after its write completes, because the write reads its buffer
  // in place.
  out_.pop_front();
  if (!out_.empty()) doWrite();
}

void ChatConn::schedulePing() {
  pingTimer_.expires_after(kPingEvery);
  pingTimer_.async_wait([self = shared_from_this()](beast::error_code ec) {
    if (ec || self->closed_) return;
    // At most one ping is in flight, and none starts once the close frame is under way.
    if (!self->pinging_ && !self->closing_) {
      self->pinging_ = true;
      self->ws_.async_ping({}, [self](beast::error_code) {
        self->pinging_ = false;
        // A close requested during a ping is sent only once the ping completes.
        if (self->closeWanted_) self->sendClose();
      });
    }
    // Pings are rescheduled every 20 seconds until the timer is cancelled or the connection is
    // closed.
    self->schedulePing();
  });
}

void ChatConn::closeAsHostLeft() {
  boost::asio::post(ws_.get_executor(), [self = shared_from_this()] {
    if (self->closed_ || self->closing_) return;
    // If the close handshake does not finish within 2 seconds, the socket is simply closed.
    self->closeTimer_.expires_after(kCloseDeadline);
    self->closeTimer_.async_wait([self](beast::error_code ec) {
      if (!ec) self->closeSocket();
    });
    if (self->pinging_) {
      self->closeWanted_ = true;
    } else {
      self->sendClose();
    }
  });
}

void ChatConn::sendClose() {
  if (closed_ || closing_) return;
  closing_ = true;
  ws_.async_close(websocket::close_reason(websocket::close_code::going_away, "host left"),
                  [self = shared_from_this()](beast::error_code) { self->closeSocket(); });
}

void ChatConn::closeSocket() {
  // This is idempotent, so timers, write errors and close handlers may all call it.
  if (closed_) return;
  closed_ = true;
  pingTimer_.cancel();
  writeTimer_.cancel();
  readTimer_.cancel();
  closeTimer_.cancel();
  out_.clear();
  // Closing the socket makes the pending read fail, and that failure leads to finish and remove.
  beast::get_lowest_layer(ws_).close();
}

void ChatConn::finish() {
  if (finished_) return;
  finished_ = true;
  closeSocket();
  // Only admitted connections were ever in the chat's map.
  if (admitted_) chat_.remove(id_);
}

}  // namespace fz
