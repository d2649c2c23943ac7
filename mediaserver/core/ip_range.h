// An IP address or network ("127.0.0.1", "::1", "10.0.0.0/8") that a client may come from.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <optional>
#include <string_view>

namespace fz::mediaserver {

class IpRange {
 public:
  static std::optional<IpRange> parse(std::string_view text);

  // IPv4 clients seen through an IPv6 socket (::ffff:a.b.c.d) match IPv4 ranges.
  bool contains(const boost::asio::ip::address& address) const;

 private:
  boost::asio::ip::address network_;
  unsigned prefixBits_ = 0;
};

}  // namespace fz::mediaserver
