/*
 * Opens a TCP acceptor on a configured address and turns any failure into a "listen tcp host:port:
 * reason" message.
 */
#include "mediaserver/core/listener.h"

#include <fmt/format.h>
#include <boost/asio/ip/v6_only.hpp>

namespace fz::mediaserver {

std::string openListener(boost::asio::ip::tcp::acceptor& acceptor, const ListenAddress& address) {
  namespace ip = boost::asio::ip;
  boost::system::error_code error;
  // An empty host binds the IPv6 wildcard with v6_only off, so one socket accepts IPv4 clients as
  // well.
  ip::address host = address.host.empty() ? ip::address(ip::address_v6::any())
                                          : ip::make_address(address.host, error);
  if (error) return fmt::format("listen tcp {}: {}", address.text(), error.message());
  ip::tcp::endpoint endpoint(host, address.port);
  // Closes the acceptor on any failure after opening, so the same acceptor can be opened again.
  auto fail = [&](const boost::system::error_code& e) {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    return fmt::format("listen tcp {}: {}", address.text(), e.message());
  };
  acceptor.open(endpoint.protocol(), error);
  if (error) return fail(error);
  if (host.is_v6() && address.host.empty()) {
    acceptor.set_option(ip::v6_only(false), error);  // every interface, IPv4 too
  }
  acceptor.set_option(ip::tcp::acceptor::reuse_address(true), error);
  acceptor.bind(endpoint, error);
  if (error) return fail(error);
  acceptor.listen(ip::tcp::socket::max_listen_connections, error);
  if (error) return fail(error);
  return "";
}

}  // namespace fz::mediaserver
