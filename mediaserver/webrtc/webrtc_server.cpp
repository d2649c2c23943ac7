/*
 * Runs the WHEP and WHIP HTTP endpoints and the media transport for WebRTC sessions. One UDP
 * socket and an optional ICE-TCP listener feed onPacket, which sends STUN to onStun and DTLS or
 * SRTP to the session found by TCP link or by UDP endpoint. A POST builds a WebRtcSession from the
 * parsed offer and registers it in byUfrag_ for ICE checks. admit() maps a UDP endpoint or TCP
 * link to a session; until then onPacket drops that peer's DTLS and SRTP. sessionEnded() posts
 * removeSession(), which clears both maps, closes the session's TCP links and releases its path,
 * while a 100 ms timer ticks sessions, closes unclaimed links, refreshes the server-reflexive
 * address and logs forwarding delays.
 */
#include "mediaserver/webrtc/webrtc_server.h"

#include "mediaserver/core/auth.h"
#include "mediaserver/core/listener.h"
#include "mediaserver/core/log.h"
#include "mediaserver/media/h264.h"
#include "mediaserver/rtp/h264_depacketizer.h"

#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <openssl/rand.h>
#include <sys/socket.h>

#include <algorithm>

namespace fz::mediaserver::webrtc {

namespace asio = boost::asio;
namespace ip = boost::asio::ip;

namespace {

constexpr auto kTickEvery = std::chrono::milliseconds(100);
constexpr auto kStunRequeryEvery = std::chrono::seconds(60);

// Two hex characters per byte, so 16 bytes give a 32-character session id.
std::string randomHex(size_t bytes) {
  std::vector<uint8_t> data(bytes);
  RAND_bytes(data.data(), static_cast<int>(bytes));
  std::string out;
  for (uint8_t b : data) out += fmt::format("{:02x}", b);
  return out;
}

// IPv4-mapped IPv6 addresses become plain IPv4, so a peer has one key in byEndpoint_ whether it
// reached a dual-stack socket or not.
ip::udp::endpoint normalize(ip::udp::endpoint endpoint) {
  auto address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return ip::udp::endpoint(ip::make_address_v4(ip::v4_mapped, address.to_v6()), endpoint.port());
  }
  return endpoint;
}

// Type preference in the top 8 bits, local preference in the next 16, and 256 minus the component
// in the low 8; 126, 65535 and component 1 give 2113929216 + 16776960 + 255 = 2130706431.
uint32_t candidatePriority(int typePreference, int localPreference, int component = 1) {
  return (uint32_t(typePreference) << 24) | (uint32_t(localPreference) << 8) | (256 - component);
}

// "stun:host:port" (or "stun:host") → host and port; nothing for other schemes.
std::optional<std::pair<std::string, std::string>> stunHost(const std::string& url) {
  // Any query part is dropped and the port defaults to 3478; bracketed IPv6 hosts are unwrapped,
  // and otherwise the last colon splits host from port, so "stun:host:5000" gives "host" and
  // "5000".
  if (!url.starts_with("stun:")) return std::nullopt;
  std::string rest = url.substr(5);
  rest = rest.substr(0, rest.find('?'));
  std::string host = rest, port = "3478";
  if (!rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    if (close == std::string::npos) return std::nullopt;
    host = rest.substr(1, close - 1);
    if (close + 1 < rest.size() && rest[close + 1] == ':') port = rest.substr(close + 2);
  } else if (size_t colon = rest.rfind(':'); colon != std::string::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty()) return std::nullopt;
  return std::make_pair(host, port);
}

}  // namespace

// ---- ICE-TCP ----

TcpLink::TcpLink(WebRtcServer& server, ip::tcp::socket socket)
    : server_(server), socket_(std::move(socket)) {
  boost::system::error_code error;
  auto remote = socket_.remote_endpoint(error);
  // If the remote endpoint cannot be read, peer keeps its default value.
  if (!error) peer = normalize(ip::udp::endpoint(remote.address(), remote.port()));
  socket_.set_option(ip::tcp::no_delay(true), error);
}

void TcpLink::start() {
  doRead();
}

// Each frame is a 2-byte big-endian length and then that many bytes, so header 0x01 0x2c gives a
// 300-byte body; a zero length gives an empty packet, which onPacket ignores.
void TcpLink::doRead() {
  asio::async_read(socket_, asio::buffer(header_),
                   [self = shared_from_this()](boost::system::error_code error, size_t) {
                     // Each handler holds the link through shared_from_this and first checks
                     // closed_, since close() may have run while the read was pending.
                     if (self->closed_) return;
                     if (error) return self->close();
                     size_t length = (size_t(self->header_[0]) << 8) | self->header_[1];
                     self->body_.resize(length);
                     asio::async_read(self->socket_, asio::buffer(self->body_),
                                      [self](boost::system::error_code error, size_t) {
                                        if (self->closed_) return;
                                        if (error) return self->close();
                                        Link link{self->peer, self};
                                        // body_ is reused, so the next read starts only after
                                        // onPacket has returned.
                                        self->server_.onPacket(self->body_, link);
                                        if (!self->closed_) self->doRead();
                                      });
                   });
}

void TcpLink::send(std::span<const uint8_t> packet) {
  // Packets over 65535 bytes cannot carry a 2-byte length and are dropped.
  if (closed_ || packet.size() > 0xFFFF) return;
  if (queued_ > kMaxQueuedBytes) return;  // a slow reader loses packets, as over UDP
  Bytes framed;
  framed.reserve(packet.size() + 2);
  framed.push_back(static_cast<uint8_t>(packet.size() >> 8));
  framed.push_back(static_cast<uint8_t>(packet.size()));
  framed.insert(framed.end(), packet.begin(), packet.end());
  queued_ += framed.size();
  queue_.push_back(std::move(framed));
  // Only one write is in flight at a time; a send during a write just queues its frame.
  if (!writing_) doWrite();
}

// Writes the front frame, pops it in the completion handler and goes on; writing_ turns false once
// the queue is empty so that the next send starts a write again.
void TcpLink::doWrite() {
  if (queue_.empty() || closed_) {
    writing_ = false;
    return;
  }
  writing_ = true;
  asio::async_write(socket_, asio::buffer(queue_.front()),
                    [self = shared_from_this()](boost::system::error_code error, size_t) {
                      if (self->closed_) return;
                      if (error) return self->close();
                      self->queued_ -= self->queue_.front().size();
                      self->queue_.pop_front();
                      self->doWrite();
                    });
}

// Idempotent; handlers still pending see closed_ and return, and tcpClosed drops the server's
// reference.
void TcpLink::close() {
  if (closed_) return;
  closed_ = true;
  boost::system::error_code ignored;
  socket_.close(ignored);
  server_.tcpClosed(*this);
}

// ---- the server ----

WebRtcServer::WebRtcServer(asio::io_context& io, ServerConfig& config, PathManager& paths)
    : io_(io),
      config_(config),
      paths_(paths),
      http_(io, "WebRTC", config.webrtcAddress, config,
            [this](const HttpRequest& request, HttpRespond respond) {
              handle(request, std::move(respond));
            }),
      udp_(io),
      tcp_(io),
      timer_(io) {}

WebRtcServer::~WebRtcServer() {
  stop();
}

// Order: DTLS identity, UDP socket, optional TCP listener, HTTP, then candidates (which need the
// bound ports), the receive loop and the timer; returns an error text or an empty string.
std::string WebRtcServer::listen() {
  std::string error;
  identity_ = DtlsIdentity::create(error);
  if (!identity_) return error;

  boost::system::error_code ec;
  const ListenAddress& udpAddress = config_.webrtcLocalUDPAddress;
  // An empty host binds IPv6 any, and clearing v6_only below lets IPv4 peers arrive on it as
  // mapped addresses.
  ip::address host = udpAddress.host.empty() ? ip::address(ip::address_v6::any())
                                             : ip::make_address(udpAddress.host, ec);
  if (ec) return fmt::format("listen udp {}: {}", udpAddress.text(), ec.message());
  ip::udp::endpoint endpoint(host, udpAddress.port);
  udp_.open(endpoint.protocol(), ec);
  if (!ec && host.is_v6() && udpAddress.host.empty()) udp_.set_option(ip::v6_only(false), ec);
  if (!ec) udp_.set_option(asio::socket_base::receive_buffer_size(4 * 1024 * 1024), ec);
  if (!ec) udp_.set_option(asio::socket_base::send_buffer_size(4 * 1024 * 1024), ec);
  // Failures of the options above are ignored; only the bind decides success.
  ec.clear();
  udp_.bind(endpoint, ec);
  if (ec) return fmt::format("listen udp {}: {}", udpAddress.text(), ec.message());
  udp_.non_blocking(true, ec);
  // Reading the port back lets a configured port 0 show up in the candidates as the one actually
  // bound.
  udpPort_ = udp_.local_endpoint().port();
  // sendBatch uses this to map IPv4 targets into IPv6 on a v6 socket.
  udpIsV6_ = udp_.local_endpoint().protocol() == ip::udp::v6();
  logInfo("[WebRTC] listener opened on {} (UDP)", udpAddress.text());

  if (config_.webrtcLocalTCPAddress.port != 0) {
    if (auto failure = openListener(tcp_, config_.webrtcLocalTCPAddress); !failure.empty())
      return failure;
    tcpPort_ = tcp_.local_endpoint().port();
    logInfo("[WebRTC] listener opened on {} (TCP)", config_.webrtcLocalTCPAddress.text());
    doAccept();
  }
  if (auto failure = http_.listen(); !failure.empty()) return failure;
  gatherHostCandidates();
  doReceive();
  scheduleTick();
  return "";
}

// Runs once. The links are copied because close() calls tcpClosed, which erases from tcpLinks_;
// path names are collected before the sessions go and are released afterwards.
void WebRtcServer::stop() {
  if (stopped_) return;
  stopped_ = true;
  timer_.cancel();
  http_.stop();
  boost::system::error_code ignored;
  udp_.close(ignored);
  tcp_.close(ignored);
  if (resolver_) resolver_->cancel();
  auto links = tcpLinks_;
  for (auto& link : links) link->close();
  tcpLinks_.clear();
  std::vector<std::string> names;
  for (auto& [id, session] : sessions_) names.push_back(session->pathName());
  byUfrag_.clear();
  byEndpoint_.clear();
  sessions_.clear();  // each session leaves its path as it goes
  for (const auto& name : names) paths_.release(name);
}

// Rebuilds candidates_ from scratch: interface addresses when configured, then additional hosts
// not already present, each with a UDP host candidate and, with TCP enabled, a passive TCP one.
void WebRtcServer::gatherHostCandidates() {
  std::vector<std::string> addresses;
  if (config_.webrtcIPsFromInterfaces) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
      for (ifaddrs* it = list; it; it = it->ifa_next) {
        // Interfaces that are down or have no address are skipped; IPv6 also skips link-local and
        // IPv4-mapped addresses.
        if (!it->ifa_addr || !(it->ifa_flags & IFF_UP)) continue;
        if (it->ifa_addr->sa_family == AF_INET) {
          auto* in = reinterpret_cast<sockaddr_in*>(it->ifa_addr);
          addresses.push_back(ip::address_v4(ntohl(in->sin_addr.s_addr)).to_string());
        } else if (it->ifa_addr->sa_family == AF_INET6) {
          auto* in6 = reinterpret_cast<sockaddr_in6*>(it->ifa_addr);
          ip::address_v6::bytes_type bytes;
          std::memcpy(bytes.data(), &in6->sin6_addr, 16);
          ip::address_v6 address(bytes);
          if (address.is_link_local() || address.is_v4_mapped()) continue;
          addresses.push_back(address.to_string());
        }
      }
      freeifaddrs(list);
    }
    // Loopback last: it only serves a browser on this machine.
    std::stable_partition(addresses.begin(), addresses.end(), [](const std::string& a) {
      return !ip::make_address(a).is_loopback();
    });
  }
  for (const auto& extra : config_.webrtcAdditionalHosts) {
    if (std::find(addresses.begin(), addresses.end(), extra) == addresses.end())
      addresses.push_back(extra);
  }
  hostAddresses_ = addresses;
  candidates_.clear();
  int foundation = 1;
  int localPreference = 65535;
  for (const auto& address : addresses) {
    const std::string& shown = address;  // an additional host is offered as written
    // UDP candidates take the odd foundations and TCP ones the even ones; local preference falls
    // by 1000 per address, with a floor of 1, so the first address has 65535 and the second 64535.
    candidates_.push_back(fmt::format("{} 1 udp {} {} {} typ host", foundation,
                                      candidatePriority(126, localPreference), shown, udpPort_));
    if (tcpPort_) {
      candidates_.push_back(fmt::format("{} 1 tcp {} {} {} typ host tcptype passive",
                                        foundation + 1, candidatePriority(90, localPreference),
                                        shown, tcpPort_));
    }
    foundation += 2;
    localPreference = std::max(1, localPreference - 1000);
  }
  if (!reflexiveAddress_.empty()) {
    // reflexiveAddress_ holds "address port"; it is split at the last space into the candidate's
    // address and port.
    candidates_.push_back(fmt::format("{} 1 udp {} {} {} typ srflx raddr 0.0.0.0 rport {}",
                                      foundation, candidatePriority(100, 65535),
                                      reflexiveAddress_.substr(0, reflexiveAddress_.rfind(' ')),
                                      reflexiveAddress_.substr(reflexiveAddress_.rfind(' ') + 1),
                                      udpPort_));
  }
}

void WebRtcServer::doAccept() {
  tcp_.async_accept([this](const boost::system::error_code& error, ip::tcp::socket socket) {
    if (error == asio::error::operation_aborted || stopped_) return;
    // A connection beyond kMaxSessions links is closed when the socket leaves this handler.
    if (!error && tcpLinks_.size() < kMaxSessions) {
      auto link = std::make_shared<TcpLink>(*this, std::move(socket));
      tcpLinks_.push_back(link);
      link->start();
    }
    // Accepting resumes after every completion except an abort or a stop.
    doAccept();
  });
}

void WebRtcServer::tcpClosed(TcpLink& link) {
  auto it = std::find_if(tcpLinks_.begin(), tcpLinks_.end(),
                         [&](const auto& item) { return item.get() == &link; });
  if (it != tcpLinks_.end()) {
    // The posted handler holds the last reference, so the link is destroyed later on the
    // io_context and not inside its own close().
    auto keep = *it;  // alive until the end of this call
    tcpLinks_.erase(it);
    asio::post(io_, [keep] {});
  }
}

void WebRtcServer::doReceive() {
  // One receiveBuffer_ serves every datagram; onPacket runs before the next receive is started.
  udp_.async_receive_from(asio::buffer(receiveBuffer_), receiveFrom_,
                          [this](const boost::system::error_code& error, size_t size) {
                            if (error == asio::error::operation_aborted || stopped_) return;
                            if (!error) {
                              Link link{normalize(receiveFrom_), nullptr};
                              onPacket(std::span(receiveBuffer_.data(), size), link);
                            }
                            doReceive();
                          });
}

// By first byte: 0 to 3 is STUN, 20 to 63 DTLS, 128 to 191 SRTP or SRTCP; anything else is
// dropped, as is DTLS or SRTP from a peer not yet mapped to a session.
void WebRtcServer::onPacket(std::span<const uint8_t> data, const Link& from) {
  if (data.empty()) return;
  uint8_t first = data[0];
  if (first < 4) return onStun(data, from);  // RFC 7983
  WebRtcSession* session = nullptr;
  if (from.tcp) {
    session = from.tcp->session;
  } else {
    auto it = byEndpoint_.find(from.udp);
    if (it != byEndpoint_.end()) session = it->second;
  }
  if (!session || session->closed()) return;  // nobody we checked: dropped
  if (first >= 20 && first <= 63) return session->onDtls(data, from);
  if (first >= 128 && first <= 191) return session->onSrtp(data, from);
}

void WebRtcServer::onStun(std::span<const uint8_t> data, const Link& from) {
  auto message = stun::parse(data);
  // Messages without a valid FINGERPRINT attribute are ignored.
  if (!message || !message->fingerprintOk) return;
  if (message->type == stun::kBindingSuccess && !from.tcp) {
    // The answer of a STUN server about our reflexive address.
    if (message->transaction != stunTransaction_ || !message->mappedAddress) return;
    std::string address = fmt::format("{} {}", message->mappedAddress->address().to_string(),
                                      message->mappedAddress->port());
    stunTransaction_ = stun::randomTransaction();  // one answer per query
    if (address != reflexiveAddress_) {
      reflexiveAddress_ = address;
      logInfo("[WebRTC] server-reflexive address: {}", address);
      gatherHostCandidates();
    }
    return;
  }
  if (message->type != stun::kBindingRequest) return;  // indications and the rest
  // USERNAME is "ours:theirs".
  if (!message->hasUsername) {
    // A request without USERNAME gets a 400 error, signed with no key.
    stun::Builder error(stun::kBindingError, message->transaction);
    error.addErrorCode(400, "Bad Request");
    Bytes reply = error.finish("");
    std::vector<Bytes> batch{std::move(reply)};
    return sendBatch(from, batch);
  }
  // The part before the first colon selects the session by its local ufrag; unknown or closed
  // sessions get no reply.
  size_t colon = message->username.find(':');
  std::string local = message->username.substr(0, colon);
  auto it = byUfrag_.find(local);
  if (it == byUfrag_.end() || it->second->closed()) return;  // unknown: dropped silently
  WebRtcSession& session = *it->second;
  std::string remote = colon == std::string::npos ? "" : message->username.substr(colon + 1);
  // A wrong remote ufrag or failed integrity check against the session's local password gets a 401
  // error.
  if (remote != session.remoteUfrag() ||
      !stun::checkIntegrity(data, *message, session.localPwd())) {
    stun::Builder error(stun::kBindingError, message->transaction);
    error.addErrorCode(401, "Unauthorized");
    std::vector<Bytes> batch{error.finish("")};
    return sendBatch(from, batch);
  }
  stun::Builder reply(stun::kBindingSuccess, message->transaction);
  // For a TCP link, from.udp holds the peer address TcpLink recorded when it was made.
  reply.addXorMappedAddress(from.udp);
  std::vector<Bytes> batch{reply.finish(session.localPwd())};
  sendBatch(from, batch);
  // The session learns of the check, and whether it nominated the pair, only after the success has
  // been sent.
  session.onIceCheck(from, message->useCandidate);
}

void WebRtcServer::admit(WebRtcSession& session, const Link& link) {
  // A TCP link carries its own session pointer; a UDP endpoint maps through byEndpoint_, where a
  // newer session replaces an older one.
  if (link.tcp) {
    link.tcp->session = &session;
    return;
  }
  auto [it, inserted] = byEndpoint_.try_emplace(link.udp, &session);
  if (!inserted) it->second = &session;  // the address moved to a newer session
}

// TCP sends frame each packet; UDP goes out in sendmmsg groups of up to 64, so 150 packets become
// 64, 64 and 22.
void WebRtcServer::sendBatch(const Link& link, std::vector<Bytes>& packets) {
  if (packets.empty()) return;
  if (link.tcp) {
    for (const auto& packet : packets) link.tcp->send(packet);
    return;
  }
  if (!udp_.is_open()) return;
  // One sendmmsg for the batch (a frame's packets for one viewer).
  ip::udp::endpoint target = link.udp;
  // A dual-stack IPv6 socket needs IPv4 targets in mapped form.
  if (udpIsV6_ && target.address().is_v4()) {
    target = ip::udp::endpoint(ip::make_address_v6(ip::v4_mapped, target.address().to_v4()),
                               target.port());
  }
  constexpr size_t kBatch = 64;
  mmsghdr messages[kBatch];
  iovec vectors[kBatch];
  size_t at = 0;
  while (at < packets.size()) {
    size_t count = std::min(kBatch, packets.size() - at);
    for (size_t i = 0; i < count; ++i) {
      vectors[i].iov_base = packets[at + i].data();
      vectors[i].iov_len = packets[at + i].size();
      messages[i] = mmsghdr{};
      messages[i].msg_hdr.msg_name = target.data();
      messages[i].msg_hdr.msg_namelen = static_cast<socklen_t>(target.size());
      messages[i].msg_hdr.msg_iov = &vectors[i];
      messages[i].msg_hdr.msg_iovlen = 1;
    }
    int sent = ::sendmmsg(udp_.native_handle(), messages, static_cast<unsigned>(count), 0);
    if (sent <= 0) {
      // A full send buffer drops the rest (the viewer asks again with NACK); other errors
      // (an unreachable address) likewise.
      at += count;
      continue;
    }
    // After a partial send, the next call begins at the first unsent packet.
    at += static_cast<size_t>(sent);
  }
}

// Caches the last frame's packets, so viewers sent the same frame share one packetization; the
// frame is held so its address cannot be reused by a different frame while the cache is keyed on
// it.
PacketizedFrame WebRtcServer::packetize(const FramePtr& frame) {
  if (frame.get() != lastFrame_ || !lastPackets_) {
    lastFrame_ = frame.get();
    lastFrameHold_ = frame;  // keeps the address from being reused while cached
    lastFrameStart_ = std::chrono::steady_clock::now();
    lastPackets_ = std::make_shared<const std::vector<Bytes>>(
        packetizeH264(*frame->data, kMaxRtpPayload));
  }
  return lastPackets_;
}

void WebRtcServer::noteForwarded() {
  // Samples are taken only with debug logging on and are capped at one million.
  if (!logEnabled(LogLevel::debug) || forwardDelays_.size() >= 1000000) return;
  // The delay runs from when the current frame was first packetized.
  auto delay = std::chrono::steady_clock::now() - lastFrameStart_;
  forwardDelays_.push_back(
      static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::microseconds>(delay).count()));
}

void WebRtcServer::sessionEnded(WebRtcSession& session) {
  std::string id = session.id();
  logInfo("[WebRTC] [session {}] closed: {}", id, session.closeReason());
  // Removal is posted so that the session is not destroyed during its own call; the weak pointer
  // skips it if the server is gone.
  asio::post(io_, [this, id, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) removeSession(id);
  });
}

void WebRtcServer::removeSession(const std::string& id) {
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  WebRtcSession* session = it->second.get();
  byUfrag_.erase(session->localUfrag());
  // Every endpoint is scanned, since several may map to the same session.
  for (auto e = byEndpoint_.begin(); e != byEndpoint_.end();) {
    e = e->second == session ? byEndpoint_.erase(e) : std::next(e);
  }
  std::vector<std::shared_ptr<TcpLink>> ended;
  for (auto& link : tcpLinks_) {
    if (link->session == session) {
      link->session = nullptr;
      ended.push_back(link);
    }
  }
  // The links are closed after the loop, because close() erases from tcpLinks_ through tcpClosed.
  for (auto& link : ended) link->close();
  // The path name is copied before erasing the session destroys it.
  std::string pathName = session->pathName();
  sessions_.erase(it);
  paths_.release(pathName);
}

void WebRtcServer::scheduleTick() {
  // Each tick schedules the next one; a cancelled wait or a stop ends the chain.
  timer_.expires_after(kTickEvery);
  timer_.async_wait([this](const boost::system::error_code& error) {
    if (error || stopped_) return;
    tick();
    scheduleTick();
  });
}

void WebRtcServer::tick() {
  auto now = std::chrono::steady_clock::now();
  std::vector<WebRtcSession*> list;
  list.reserve(sessions_.size());
  // Sessions are ticked from a list of pointers, so sessions_ itself is not iterated while they
  // run.
  for (auto& [id, session] : sessions_) list.push_back(session.get());
  for (WebRtcSession* session : list) session->tick(now);
  // ICE-TCP connections that no valid check claimed are closed like sessions that never
  // complete ICE.
  std::vector<std::shared_ptr<TcpLink>> idle;
  for (auto& link : tcpLinks_) {
    // TCP links still without a session after the handshake timeout are closed.
    if (!link->session && now - link->opened > WebRtcSession::handshakeTimeout) idle.push_back(link);
  }
  for (auto& link : idle) link->close();
  refreshReflexive();
  if (now - lastDelayLog_ >= std::chrono::seconds(10)) {
    lastDelayLog_ = now;
    if (!forwardDelays_.empty()) {
      std::sort(forwardDelays_.begin(), forwardDelays_.end());
      // The index is q * (n - 1), truncated; with 1000 samples p50 is element 499 and p99 element
      // 989.
      auto at = [&](double q) { return forwardDelays_[size_t(q * double(forwardDelays_.size() - 1))]; };
      logDebug("[WebRTC] forwarding delay over {} video frames sent: p50 {} us, p99 {} us, max {} us",
               forwardDelays_.size(), at(0.5), at(0.99), forwardDelays_.back());
      forwardDelays_.clear();
    }
  }
}

void WebRtcServer::refreshReflexive() {
  std::vector<std::string> urls;
  // Only STUN URLs not marked clientOnly are used by the server itself.
  for (const auto& server : config_.webrtcICEServers2) {
    if (!server.clientOnly && server.url.starts_with("stun:")) urls.push_back(server.url);
  }
  auto now = std::chrono::steady_clock::now();
  // A changed list triggers a query at once; an empty one drops the reflexive candidate.
  if (urls != stunUrls_) {
    stunUrls_ = urls;
    nextStunQuery_ = now;
    if (urls.empty() && !reflexiveAddress_.empty()) {
      reflexiveAddress_.clear();
      gatherHostCandidates();
    }
  }
  if (stunUrls_.empty() || now < nextStunQuery_) return;
  // Only the first URL is queried, once every 60 seconds.
  nextStunQuery_ = now + kStunRequeryEvery;
  auto target = stunHost(stunUrls_.front());
  if (!target) return;
  resolver_ = std::make_shared<ip::udp::resolver>(io_);
  resolver_->async_resolve(
      target->first, target->second,
      [this, resolver = resolver_](const boost::system::error_code& error,
                                   ip::udp::resolver::results_type results) {
        if (error || stopped_ || results.empty()) {
          if (error && error != asio::error::operation_aborted)
            logWarn("[WebRTC] STUN server not found: {}", error.message());
          return;
        }
        // A fresh transaction per query lets onStun accept only the latest answer.
        stunTransaction_ = stun::randomTransaction();
        stun::Builder request(stun::kBindingRequest, stunTransaction_);
        std::vector<Bytes> batch{request.finish("")};
        for (const auto& entry : results) {
          // The request goes to the first IPv4 result only.
          if (entry.endpoint().address().is_v4()) {
            sendBatch(Link{entry.endpoint(), nullptr}, batch);
            break;
          }
        }
      });
}

// ---- HTTP: WHEP and WHIP ----

void WebRtcServer::handle(const HttpRequest& request, HttpRespond respond) {
  auto withCors = [&](HttpResponse response) {
    response.set(http::field::access_control_allow_origin, "*");
    response.set(http::field::access_control_expose_headers, "Location, ETag, Link, Accept-Patch");
    return response;
  };
  auto answer = [&](http::status status, std::string body) {
    respond(withCors(makeResponse(request, status, std::move(body))));
  };
  std::string_view target = request.message.target();
  // The query string is ignored for routing.
  target = target.substr(0, target.find('?'));
  if (target.empty() || target.front() != '/') return answer(http::status::bad_request, "bad request");
  target.remove_prefix(1);
  // NAME/whep, NAME/whip, NAME/whep/SESSION, NAME/whip/SESSION
  std::string sessionId;
  std::string endpoint;
  std::string pathName;
  {
    std::vector<std::string_view> parts;
    size_t at = 0;
    // At most four parts are taken; "/cam/whep/abc" gives cam, whep and abc.
    while (at <= target.size() && parts.size() < 4) {
      size_t slash = target.find('/', at);
      if (slash == std::string_view::npos) slash = target.size();
      parts.push_back(target.substr(at, slash - at));
      at = slash + 1;
    }
    // Only NAME/ENDPOINT, or NAME/ENDPOINT/SESSION with a non-empty session, is accepted;
    // "/cam/whep/" and longer paths fall through to 404.
    if (parts.size() == 2 || (parts.size() == 3 && !parts[2].empty())) {
      pathName = std::string(parts[0]);
      endpoint = std::string(parts[1]);
      if (parts.size() == 3) sessionId = std::string(parts[2]);
    }
  }
  if ((endpoint != "whep" && endpoint != "whip") || !isValidPathName(pathName))
    return answer(http::status::not_found, "404 page not found");
  bool publish = endpoint == "whip";
  auto method = request.message.method();
  // OPTIONS is answered before authorization, as a CORS preflight.
  if (method == http::verb::options) {
    auto response = makeResponse(request, http::status::no_content, "");
    response.set(http::field::access_control_allow_methods, "OPTIONS, POST, PATCH, DELETE");
    response.set(http::field::access_control_allow_headers,
                 "Authorization, Content-Type, If-Match");
    response.set("Accept-Patch", "application/trickle-ice-sdpfrag");
    return respond(withCors(std::move(response)));
  }

  std::optional<Credentials> credentials;
  if (auto auth = request.message.find(http::field::authorization); auth != request.message.end()) {
    credentials = parseBasicAuthorization(auth->value());
  }
  // WHIP needs "publish" rights on the path and WHEP needs "read".
  switch (authorize(config_.authInternalUsers, publish ? "publish" : "read", pathName,
                    request.client, credentials)) {
    case AuthResult::allowed:
      break;
    case AuthResult::askForCredentials: {
      auto response = makeResponse(request, http::status::unauthorized, "unauthorized");
      response.set(http::field::www_authenticate, "Basic realm=\"fizzmoot-media\"");
      return respond(withCors(std::move(response)));
    }
    case AuthResult::denied:
      return answer(http::status::forbidden, "forbidden");
  }

  // Without a session id only POST is allowed, and it creates a session.
  if (sessionId.empty()) {
    if (method != http::verb::post) return answer(http::status::method_not_allowed, "method not allowed");
    return respond(withCors(createSession(request, pathName, publish)));
  }
  auto it = sessions_.find(sessionId);
  // The session must exist, be open, and match both the path and the role of the endpoint.
  if (it == sessions_.end() || it->second->closed() || it->second->pathName() != pathName ||
      (it->second->role() == WebRtcSession::Role::publisher) != publish)
    return answer(http::status::not_found, "session not found");
  WebRtcSession& session = *it->second;
  if (method == http::verb::delete_) {
    session.close("ended by DELETE");
    return answer(http::status::ok, "");
  }
  if (method == http::verb::patch) {
    auto type = request.message[http::field::content_type];
    if (!type.starts_with("application/trickle-ice-sdpfrag"))
      return answer(http::status::unsupported_media_type, "expected application/trickle-ice-sdpfrag");
    auto frag = parseSdpFrag(request.message.body());
    if (!frag) return answer(http::status::bad_request, "bad ICE fragment");
    // A different ufrag would mean an ICE restart and is refused; candidates in the fragment are
    // ignored.
    if (!frag->iceUfrag.empty() && frag->iceUfrag != session.remoteUfrag())
      return answer(http::status::unprocessable_entity, "ICE restarts are not supported");
    // We are ICE-lite: the browser's candidates are not needed, its checks reach us.
    auto response = makeResponse(request, http::status::no_content, "");
    response.set(http::field::etag, session.etag());
    return respond(withCors(std::move(response)));
  }
  return answer(http::status::method_not_allowed, "method not allowed");
}

HttpResponse WebRtcServer::createSession(const HttpRequest& request, const std::string& pathName,
                                         bool publish) {
  auto fail = [&](http::status status, std::string text) {
    logInfo("[WebRTC] refused a {} offer for {}: {}", publish ? "WHIP" : "WHEP", pathName, text);
    return makeResponse(request, status, std::move(text));
  };
  // Checks come in order: content type, session limit, offer syntax, then the path.
  auto type = request.message[http::field::content_type];
  if (!type.starts_with("application/sdp"))
    return fail(http::status::unsupported_media_type, "expected application/sdp");
  if (sessions_.size() >= kMaxSessions)
    return fail(http::status::service_unavailable, "too many sessions");
  Offer offer;
  if (auto error = parseOffer(request.message.body(), offer); !error.empty())
    return fail(http::status::bad_request, error);

  // Publishing may create the path; reading needs one that already exists.
  Path* path = publish ? paths_.findOrCreate(pathName) : paths_.find(pathName);
  if (!path) return fail(http::status::not_found, "no stream is available on this path");
  StreamDescription description;
  std::string id = randomHex(16);
  auto session = std::make_unique<WebRtcSession>(*this, publish ? WebRtcSession::Role::publisher
                                                                : WebRtcSession::Role::reader,
                                                 id, pathName, offer);
  AnswerParams& params = session->answer();
  // Picks the first section of the kind that has a mid, uses rtcp-mux and has a direction that
  // fits the role, or returns -1.
  auto findMedia = [&](std::string_view kind) {
    for (size_t i = 0; i < offer.media.size(); ++i) {
      const auto& m = offer.media[i];
      if (m.kind != kind || m.mid.empty() || !m.rtcpMux) continue;
      if (publish ? (m.direction == "sendonly" || m.direction == "sendrecv")
                  : (m.direction == "recvonly" || m.direction == "sendrecv"))
        return int(i);
    }
    return -1;
  };
  if (publish) {
    int audio = findMedia("audio");
    if (audio < 0 || !(params.audio = chooseOpus(offer, audio))) {
      // The path is released before this refusal.
      paths_.release(pathName);
      return fail(http::status::bad_request, "the offer has no Opus track to publish");
    }
    description.hasAudio = true;
    description.audioChannels = 2;
  } else {
    if (!path->available()) return fail(http::status::not_found, "no stream is available on this path");
    description = path->description();
    if (description.hasVideo) {
      int video = findMedia("video");
      // An SPS with a parsable profile_idc overrides this default.
      uint8_t profile = 0x4d;  // the encoder's Main profile
      if (!description.sps.empty()) {
        if (auto sps = h264::parseSps(description.sps)) profile = sps->profileIdc;
      }
      // Video is required when the stream has video; audio is optional as long as one track is
      // sent.
      if (video >= 0) params.video = chooseH264(offer, video, profile);
      if (!params.video)
        return fail(http::status::bad_request, "the offer has no H.264 (packetization-mode 1) video");
    }
    if (description.hasAudio) {
      int audio = findMedia("audio");
      if (audio >= 0) params.audio = chooseOpus(offer, audio);
    }
    if (!params.video && !params.audio)
      return fail(http::status::bad_request, "the offer has no track we can send");
  }
  if (auto error = session->attach(*path, description); !error.empty()) {
    paths_.release(pathName);
    return fail(http::status::bad_request, error);
  }
  std::string sdp = buildAnswer(offer, params);
  // Registered under its local ufrag only after the answer is built, so STUN checks can find it
  // from now on.
  byUfrag_[session->localUfrag()] = session.get();
  auto response = makeResponse(request, http::status::created, sdp, "application/sdp");
  response.set(http::field::location, fmt::format("/{}/{}/{}", pathName, publish ? "whip" : "whep", id));
  response.set(http::field::etag, session->etag());
  response.set("Accept-Patch", "application/trickle-ice-sdpfrag");
  for (const auto& server : config_.webrtcICEServers2) {
    // Every server is offered to the browser; clientOnly ones are not used by us.
    if (server.url.find_first_of("<>\r\n\"") != std::string::npos) continue;
    response.insert(http::field::link, fmt::format("<{}>; rel=\"ice-server\"", server.url));
  }
  logInfo("[WebRTC] [session {}] created: {} {} ({}{})", id, publish ? "WHIP" : "WHEP", pathName,
          params.video ? "H264 " : "", params.audio ? "Opus" : "");
  // The map takes ownership last, after every refusal path has returned.
  sessions_.emplace(id, std::move(session));
  return response;
}

}  // namespace fz::mediaserver::webrtc
