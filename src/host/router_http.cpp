/*
 * HTTP plumbing for talking to a router. It parses and resolves the router's addresses and checks
 * that they lie on this computer's own IPv4 network. It runs each exchange as a single-threaded
 * Boost.Asio chain of connect, write and read that gives up after a time limit or a size limit.
 * routerExchange passes the fixed limits to boundedExchange.
 */
#include "host/router_http.h"

#include <arpa/inet.h>
#include <ifaddrs.h>

#include <charconv>
#include <chrono>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

namespace fz {

namespace http = boost::beast::http;

namespace {

constexpr size_t kHeaderBytes = 16 * 1024;

std::optional<uint32_t> ipv4(const std::string& text) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
  return ntohl(a.s_addr);
}

}  // namespace

std::optional<RouterUrl> parseRouterUrl(const std::string& url) {
  static constexpr std::string_view kScheme = "http://";
  if (url.size() > 2048 || url.compare(0, kScheme.size(), kScheme) != 0) return std::nullopt;
  std::string rest = url.substr(kScheme.size());
  size_t slash = rest.find_first_of("/?#");
  std::string authority = rest.substr(0, slash);
  RouterUrl out;
  if (slash != std::string::npos) out.target = rest.substr(slash);
  if (!out.target.empty() && out.target[0] != '/') out.target = "/" + out.target;
  if (size_t hash = out.target.find('#'); hash != std::string::npos) out.target.resize(hash);
  // Spaces and control characters in the target are refused, so it can go into the request line as
  // it is.
  for (char c : out.target)
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return std::nullopt;
  size_t colon = authority.find(':');
  out.host = authority.substr(0, colon);
  // The host must parse as dotted IPv4, which rejects names and any text with user information
  // before an @.
  if (!ipv4(out.host)) return std::nullopt;
  if (colon != std::string::npos) {
    std::string port = authority.substr(colon + 1);
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (ec != std::errc{} || end != port.data() + port.size() || value == 0 || value > 65535)
      return std::nullopt;
    out.port = static_cast<uint16_t>(value);
  }
  return out;
}

std::string resolveUrl(const std::string& base, const std::string& relative) {
  if (relative.find("://") != std::string::npos) return relative;
  size_t start = base.find("://");
  size_t pathAt = start == std::string::npos ? std::string::npos : base.find('/', start + 3);
  std::string origin = base.substr(0, pathAt);
  if (!relative.empty() && relative[0] == '/') return origin + relative;
  std::string dir = pathAt == std::string::npos ? "/" : base.substr(pathAt);
  dir.resize(dir.rfind('/') + 1);
  return origin + dir + relative;
}

bool LocalNet::contains(const std::string& host) const {
  std::optional<uint32_t> a = ipv4(host);
  return a && mask != 0 && (*a & mask) == (address & mask) && *a != address;
}

std::optional<LocalNet> localNetOf(const std::string& address) {
  std::optional<uint32_t> wanted = ipv4(address);
  if (!wanted) return std::nullopt;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::optional<LocalNet> out;
  // The first IPv4 interface entry holding exactly that address wins, and the list is freed before
  // returning.
  for (ifaddrs* i = list; i && !out; i = i->ifa_next) {
    if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET) continue;
    uint32_t a = ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
    if (a != *wanted) continue;
    out = LocalNet{a, ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr)};
  }
  freeifaddrs(list);
  return out;
}

RouterReply routerExchange(const RouterUrl& url, const std::string& method,
                           const std::vector<std::pair<std::string, std::string>>& headers,
                           const std::string& body) {
  return boundedExchange(url, method, headers, body, std::chrono::seconds(kRouterHttpSeconds),
                         kRouterHttpBytes);
}

RouterReply boundedExchange(const RouterUrl& url, const std::string& method,
                            const std::vector<std::pair<std::string, std::string>>& headers,
                            const std::string& body, std::chrono::milliseconds limit,
                            size_t maxBytes) {
  boost::asio::io_context io;
  boost::beast::tcp_stream stream(io);
  http::request<http::string_body> req(http::string_to_verb(method), url.target, 11);
  req.set(http::field::host, url.host + ":" + std::to_string(url.port));
  req.set(http::field::connection, "close");
  for (const auto& [name, value] : headers)
    req.set(name, value);
  req.body() = body;
  req.prepare_payload();
  // The buffer's maximum size covers both parser limits. Going over a limit ends the read with an
  // error that is reported as "answer too large".
  boost::beast::flat_buffer buffer(maxBytes + kHeaderBytes);
  http::response_parser<http::string_body> parser;
  parser.header_limit(kHeaderBytes);
  parser.body_limit(maxBytes);

  RouterReply reply;
  boost::system::error_code ip;
  auto address = boost::asio::ip::make_address_v4(url.host, ip);
  if (ip) {
    reply.error = "not an address";
    return reply;
  }
  stream.expires_after(limit);
  // The handlers capture locals by reference. This works because io runs on this thread and every
  // handler has finished before the function returns.
  stream.async_connect({address, url.port}, [&](boost::system::error_code ec) {
    if (ec) {
      reply.error = ec.message();
      return;
    }
    http::async_write(stream, req, [&](boost::system::error_code ec, size_t) {
      if (ec) {
        reply.error = ec.message();
        return;
      }
      http::async_read(stream, buffer, parser, [&](boost::system::error_code ec, size_t) {
        if (ec) {
          reply.error = ec == http::error::body_limit || ec == http::error::header_limit
                            ? "answer too large"
                            : ec.message();
          return;
        }
        // Status and body are set only when the whole answer was read, so any failure leaves
        // status 0.
        reply.status = static_cast<int>(parser.get().result_int());
        reply.body = std::move(parser.get().body());
      });
    });
  });
  // The whole exchange, not each step, has the time limit.
  io.run_for(limit);
  // If work remains when the limit passes, closing the socket aborts the pending step. run() then
  // lets its handler finish before the reply is overwritten with the timeout.
  if (!io.stopped()) {
    stream.socket().close(ip);
    io.run();
    reply.status = 0;
    reply.body.clear();
    reply.error = "timed out";
  }
  return reply;
}

}  // namespace fz
