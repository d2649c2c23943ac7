// A guest's chat connection to the guest service, for tests over real sockets.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <chrono>
#include <string>

#include "util/json.h"

namespace fz::test {

// One guest's WebSocket to the guest service, read synchronously with a time limit.
class GuestSocket {
 public:
  GuestSocket(uint16_t port, const std::string& key) : ws_(io_) {
    boost::asio::ip::tcp::endpoint endpoint(boost::asio::ip::address_v4::loopback(), port);
    ws_.next_layer().connect(endpoint);
    ws_.handshake("127.0.0.1", "/" + key + "/ws", ec_);
  }
  bool upgraded() const { return !ec_; }

  // The next message, or null when none arrives in time or the connection ended.
  Json next(std::chrono::milliseconds timeout = std::chrono::milliseconds(3000)) {
    if (ended_) return nullptr;
    boost::beast::flat_buffer buffer;
    bool done = false;
    boost::beast::error_code ec;
    ws_.async_read(buffer, [&](boost::beast::error_code e, size_t) {
      ec = e;
      done = true;
    });
    io_.restart();
    io_.run_for(timeout);
    if (!done) {
      ws_.next_layer().cancel();
      io_.restart();
      io_.run();
      ended_ = boost::asio::error::timed_out;
      return nullptr;
    }
    if (ec) {
      ended_ = ec;
      return nullptr;
    }
    return Json::parse(boost::beast::buffers_to_string(buffer.data()), nullptr, false);
  }
  // Skips messages until one of this type arrives.
  Json nextOf(const std::string& type) {
    for (int i = 0; i < 500; ++i) {
      Json message = next();
      if (message.is_null() || message.value("type", "") == type) return message;
    }
    return nullptr;
  }
  void send(const Json& message) { ws_.write(boost::asio::buffer(message.dump())); }
  void sendRaw(const std::string& text, bool binary = false) {
    ws_.binary(binary);
    ws_.write(boost::asio::buffer(text));
    ws_.text(true);
  }
  boost::beast::websocket::close_reason reason() const { return ws_.reason(); }
  boost::beast::error_code ended() const { return ended_; }
  void close() {
    boost::beast::error_code ignored;
    ws_.close(boost::beast::websocket::close_code::normal, ignored);
  }

 private:
  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
  boost::beast::error_code ec_, ended_;
};

}  // namespace fz::test
