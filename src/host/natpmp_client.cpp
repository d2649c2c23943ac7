#include "host/natpmp_client.h"

#include <arpa/inet.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace fz {

namespace {

// Sizes of a successful answer: the outside address, and a mapping (RFC 6886 3.2, 3.3).
constexpr ssize_t kAddressAnswerSize = 12;
constexpr ssize_t kMappingAnswerSize = 16;
constexpr ssize_t kHeaderSize = 8;

using Clock = std::chrono::steady_clock;

enum class Next { read, skipped, refused };

// Looks at the next datagram without taking it: whether libnatpmp may read it as the
// answer of the kind asked. Its reader trusts the length, so a datagram cut short or of
// another kind is taken off the socket here and the wait goes on. Answers of another
// version go through: the library reports them as unsupported. A port the router keeps
// closed (ICMP) ends the wait.
Next nextDatagram(int socket, uint16_t kind) {
  unsigned char head[kMappingAnswerSize] = {};
  ssize_t size = recv(socket, head, sizeof head, MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC);
  if (size < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Next::read : Next::refused;
  bool fits = false;
  if (size >= 2 && head[0] != 0) {
    fits = true;
  } else if (size >= kHeaderSize && head[1] == 128 + kind) {
    uint16_t result = static_cast<uint16_t>(head[2] << 8 | head[3]);
    ssize_t full = kind == 0 ? kAddressAnswerSize : kMappingAnswerSize;
    fits = result != 0 ? size <= full : size == full;
  }
  if (fits) return Next::read;
  recv(socket, head, sizeof head, MSG_DONTWAIT);
  return Next::skipped;
}

}  // namespace

std::unique_ptr<NatPmpClient> NatPmpClient::connect(const std::string& gateway,
                                                    std::string& publicAddress) {
  in_addr address{};
  if (inet_pton(AF_INET, gateway.c_str(), &address) != 1) return nullptr;
  std::unique_ptr<NatPmpClient> client(new NatPmpClient);
  if (initnatpmp(&client->n_, 1, address.s_addr) < 0) return nullptr;
  client->open_ = true;
  if (sendpublicaddressrequest(&client->n_) < 0) return nullptr;
  std::optional<natpmpresp_t> got = client->answer(NATPMP_RESPTYPE_PUBLICADDRESS);
  if (!got) return nullptr;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &got->pnu.publicaddress.addr, text, sizeof text);
  publicAddress = text;
  return client;
}

NatPmpClient::~NatPmpClient() {
  if (open_) closenatpmp(&n_);
}

bool NatPmpClient::forward(int port, const std::string& protocol, uint32_t leaseSeconds) {
  if (port <= 0 || port > 65535) return false;
  int kind = protocol == "UDP" ? NATPMP_PROTOCOL_UDP : NATPMP_PROTOCOL_TCP;
  auto p = static_cast<uint16_t>(port);
  if (sendnewportmappingrequest(&n_, kind, p, p, leaseSeconds) < 0) return false;
  std::optional<natpmpresp_t> got = answer(static_cast<uint16_t>(kind));
  if (!got || got->pnu.newportmapping.privateport != p) return false;
  return leaseSeconds == 0 || got->pnu.newportmapping.mappedpublicport == p;
}

std::optional<natpmpresp_t> NatPmpClient::answer(uint16_t kind) {
  const auto deadline = Clock::now() + kExchangeLimit;
  natpmpresp_t response{};
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    timeval retry{};
    getnatpmprequesttimeout(&n_, &retry);
    auto wait = std::min(left, std::chrono::microseconds(
                                   std::max<int64_t>(0, retry.tv_sec * 1000000LL + retry.tv_usec)));
    timeval tv{static_cast<time_t>(wait.count() / 1000000),
               static_cast<suseconds_t>(wait.count() % 1000000)};
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(n_.s, &readable);
    if (select(n_.s + 1, &readable, nullptr, nullptr, &tv) > 0) {
      Next next = nextDatagram(n_.s, kind);
      if (next == Next::refused) return std::nullopt;
      if (next == Next::skipped) continue;
    }
    int r = readnatpmpresponseorretry(&n_, &response);
    if (r == NATPMP_TRYAGAIN) continue;
    if (r < 0 || response.type != kind) return std::nullopt;
    return response;
  }
}

}  // namespace fz
