// One guest's WebSocket: a reader, a writer with a bounded queue and one write in flight, a
// ping every 20 s and a read deadline of 45 s. Everything runs on the connection's strand.
#pragma once

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "web/guest_inbox.h"
#include "web/http_types.h"

namespace fz {

class Chat;

class ChatConn : public std::enable_shared_from_this<ChatConn> {
 public:
  static constexpr size_t kQueueLimit = 256;
  static constexpr size_t kMaxMessageBytes = 2'097'152;
  static constexpr std::chrono::seconds kPingEvery{20};
  static constexpr std::chrono::seconds kReadDeadline{45};
  static constexpr std::chrono::seconds kWriteDeadline{10};
  static constexpr std::chrono::seconds kCloseDeadline{2};

  // `chat` owns the connection while it is open and outlives every handler that runs: the
  // web service joins its threads before it destroys the chat.
  ChatConn(boost::asio::ip::tcp::socket socket, Chat& chat);

  // Completes the upgrade and starts serving.
  void start(HttpRequest upgrade);
  // Queues an encoded text message; closes the connection when 256 are already waiting.
  void queue(std::shared_ptr<const std::string> message);
  // Sends a close frame 1001 "host left" and closes the socket.
  void closeAsHostLeft();

 private:
  void onAccept(boost::beast::error_code ec);
  void refuseFull();
  // Closes the connection 45 s from now unless a message or a pong comes first.
  void armReadDeadline();
  void doRead();
  void onRead(boost::beast::error_code ec, size_t bytes);
  void doWrite();
  void onWrite(boost::beast::error_code ec, size_t bytes);
  void schedulePing();
  void sendClose();
  void closeSocket();
  void finish();

  boost::beast::websocket::stream<boost::beast::tcp_stream> ws_;
  Chat& chat_;
  boost::beast::flat_buffer buffer_;
  std::deque<std::shared_ptr<const std::string>> out_;
  boost::asio::steady_timer pingTimer_;
  boost::asio::steady_timer writeTimer_;
  boost::asio::steady_timer readTimer_;
  boost::asio::steady_timer closeTimer_;
  GuestInbox inbox_;
  HttpRequest upgrade_;
  int64_t id_ = 0;
  bool admitted_ = false;
  bool writing_ = false;
  bool pinging_ = false;
  bool closing_ = false;      // the close frame is on its way
  bool closeWanted_ = false;  // send the close frame once the ping is out
  bool closed_ = false;
  bool finished_ = false;
};

}  // namespace fz
