// Opening a listening TCP socket with the error text the user sees when it fails.
#pragma once

#include "mediaserver/core/config.h"

#include <boost/asio/ip/tcp.hpp>

#include <string>

namespace fz::mediaserver {

// Binds and listens; returns an error text such as
// "listen tcp 127.0.0.1:8554: address already in use" (empty on success).
std::string openListener(boost::asio::ip::tcp::acceptor& acceptor, const ListenAddress& address);

}  // namespace fz::mediaserver
