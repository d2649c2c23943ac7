// WHEP and WHIP (RFC 9725 style) over one HTTP listener, with ICE-lite on one shared UDP port
// and ICE-TCP passive (RFC 6544, RFC 4571 framing) on one TCP port.
//
// Packets on the shared UDP port are told apart by their first byte (RFC 7983): STUN binding
// requests are tied to their session by the USERNAME and checked with MESSAGE-INTEGRITY; a
// valid check admits the sender's address for DTLS and SRTP. Everything runs on the media
// thread.
#pragma once

#include "mediaserver/core/config.h"
#include "mediaserver/http/http_server.h"
#include "mediaserver/media/path_manager.h"
#include "mediaserver/webrtc/dtls.h"
#include "mediaserver/webrtc/stun.h"
#include "mediaserver/webrtc/webrtc_session.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace fz::mediaserver::webrtc {

class WebRtcServer;

// One ICE-TCP connection: RFC 4571 frames (a 2-byte length, then the packet).
class TcpLink : public std::enable_shared_from_this<TcpLink> {
 public:
  TcpLink(WebRtcServer& server, boost::asio::ip::tcp::socket socket);
  void start();
  void send(std::span<const uint8_t> packet);
  void close();
  bool closed() const { return closed_; }
  WebRtcSession* session = nullptr;  // set by the first valid binding request
  boost::asio::ip::udp::endpoint peer;  // the TCP peer's address, as a UDP endpoint for STUN
  std::chrono::steady_clock::time_point opened = std::chrono::steady_clock::now();

  static constexpr size_t kMaxQueuedBytes = 4 * 1024 * 1024;

 private:
  void doRead();
  void doWrite();
  WebRtcServer& server_;
  boost::asio::ip::tcp::socket socket_;
  std::array<uint8_t, 2> header_{};
  Bytes body_;
  std::deque<Bytes> queue_;
  size_t queued_ = 0;
  bool writing_ = false;
  bool closed_ = false;
};

class WebRtcServer {
 public:
  WebRtcServer(boost::asio::io_context& io, ServerConfig& config, PathManager& paths);
  ~WebRtcServer();

  std::string listen();
  void stop();

  // Called by sessions.
  const DtlsIdentity& identity() const { return *identity_; }
  void sendBatch(const Link& link, std::vector<Bytes>& packets);
  PacketizedFrame packetize(const FramePtr& frame);
  // A session handed a frame to the kernel: notes how long after the frame reached the
  // first viewer (the forwarding delay the fan-out adds).
  void noteForwarded();
  void admit(WebRtcSession& session, const Link& link);
  void sessionEnded(WebRtcSession& session);  // closes it later, out of any callback

  // Called by TCP links.
  void onPacket(std::span<const uint8_t> data, const Link& from);
  void tcpClosed(TcpLink& link);

  const std::vector<std::string>& candidates() const { return candidates_; }
  size_t sessionCount() const { return sessions_.size(); }

  static constexpr size_t kMaxSessions = 1000;
  static constexpr size_t kMaxRtpPayload = 1150;  // leaves room for SRTP and TCP framing

 private:
  void handle(const HttpRequest& request, HttpRespond respond);
  HttpResponse createSession(const HttpRequest& request, const std::string& pathName, bool publish);
  void doReceive();
  void onStun(std::span<const uint8_t> data, const Link& from);
  void scheduleTick();
  void tick();
  void gatherHostCandidates();
  void refreshReflexive();
  void doAccept();
  void removeSession(const std::string& id);

  boost::asio::io_context& io_;
  ServerConfig& config_;
  PathManager& paths_;
  HttpServer http_;
  boost::asio::ip::udp::socket udp_;
  boost::asio::ip::tcp::acceptor tcp_;
  boost::asio::steady_timer timer_;
  std::unique_ptr<DtlsIdentity> identity_;
  std::array<uint8_t, 65536> receiveBuffer_{};
  boost::asio::ip::udp::endpoint receiveFrom_;
  uint16_t udpPort_ = 0, tcpPort_ = 0;
  bool udpIsV6_ = false;
  std::vector<std::string> hostAddresses_;
  std::vector<std::string> candidates_;
  std::string reflexiveAddress_;

  std::map<std::string, std::unique_ptr<WebRtcSession>> sessions_;
  std::unordered_map<std::string, WebRtcSession*> byUfrag_;
  std::map<boost::asio::ip::udp::endpoint, WebRtcSession*> byEndpoint_;
  std::vector<std::shared_ptr<TcpLink>> tcpLinks_;

  // The last packetized frame, shared by the viewers that get it one after the other.
  const Frame* lastFrame_ = nullptr;
  FramePtr lastFrameHold_;
  PacketizedFrame lastPackets_;
  std::chrono::steady_clock::time_point lastFrameStart_{};
  std::vector<uint32_t> forwardDelays_;  // microseconds, logged and cleared every 10 s
  std::chrono::steady_clock::time_point lastDelayLog_{};

  // STUN servers for the server-reflexive address.
  std::vector<std::string> stunUrls_;
  stun::TransactionId stunTransaction_{};
  std::chrono::steady_clock::time_point nextStunQuery_{};
  std::shared_ptr<boost::asio::ip::udp::resolver> resolver_;
  bool stopped_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // for handlers posted later
};

}  // namespace fz::mediaserver::webrtc
