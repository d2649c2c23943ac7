// Accepts connections to the browser shell and gives each to a PageSession.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>

#include <memory>

#include "app/shell/page_session.h"

namespace fz {

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  // `acceptor` is already listening.
  Listener(boost::asio::ip::tcp::acceptor&& acceptor, ServerParts parts);

  void start() { doAccept(); }
  // Stops accepting (io thread).
  void stop();

 private:
  void doAccept();
  void onAccept(boost::beast::error_code ec, boost::asio::ip::tcp::socket socket);

  boost::asio::ip::tcp::acceptor acceptor_;
  ServerParts parts_;
};

}  // namespace fz
