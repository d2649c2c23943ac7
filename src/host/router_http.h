// HTTP with a router's UPnP device: addresses limited to the router's own network, and
// exchanges bounded in time and size, since the device is not ours to trust.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fz {

// An "http://" address whose host is an IPv4 address.
struct RouterUrl {
  std::string host;
  uint16_t port = 80;
  std::string target = "/";  // path and query
};

// Reads an address of the form http://a.b.c.d[:port][/path]; nothing for any other form
// (names, other schemes, IPv6, user information).
std::optional<RouterUrl> parseRouterUrl(const std::string& url);

// The address a description's relative control address stands for.
std::string resolveUrl(const std::string& base, const std::string& relative);

// This computer's IPv4 network: its address and mask (host order).
struct LocalNet {
  uint32_t address = 0;
  uint32_t mask = 0;
  bool contains(const std::string& host) const;
};

// The network of the interface that holds the address; nothing when none does.
std::optional<LocalNet> localNetOf(const std::string& address);

struct RouterReply {
  int status = 0;  // 0 when no whole answer came
  std::string body;
  std::string error;  // why no answer came
};

// Limits of one exchange with the device.
inline constexpr int kRouterHttpSeconds = 5;
inline constexpr size_t kRouterHttpBytes = 256 * 1024;

// One HTTP/1.1 exchange with an IPv4 address, ended within the time and with an answer of at
// most `maxBytes` of body, whatever the other side does.
RouterReply boundedExchange(const RouterUrl& url, const std::string& method,
                            const std::vector<std::pair<std::string, std::string>>& headers,
                            const std::string& body, std::chrono::milliseconds limit,
                            size_t maxBytes);

// One GET (empty body) or POST, ended within the time and the size whatever the device does.
RouterReply routerExchange(const RouterUrl& url, const std::string& method,
                           const std::vector<std::pair<std::string, std::string>>& headers = {},
                           const std::string& body = "");

}  // namespace fz
