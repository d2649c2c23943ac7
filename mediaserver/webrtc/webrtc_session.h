// One WHEP viewer or WHIP publisher: ICE-lite state, DTLS-SRTP, and the RTP it sends
// (per-session SSRC, payload type and sequence numbers over shared packetized frames) or
// receives (Opus voices into the path).
#pragma once

#include "mediaserver/media/path.h"
#include "mediaserver/rtp/rtp_packet.h"
#include "mediaserver/webrtc/dtls.h"
#include "mediaserver/webrtc/webrtc_sdp.h"

#include <boost/asio/ip/udp.hpp>

#include <array>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fz::mediaserver::webrtc {

class WebRtcServer;
class TcpLink;

// Where a session's packets go: a UDP address on the shared port, or an ICE-TCP connection.
struct Link {
  boost::asio::ip::udp::endpoint udp;
  std::shared_ptr<TcpLink> tcp;
  bool operator==(const Link& other) const { return udp == other.udp && tcp == other.tcp; }
};

// RTP payloads of one video frame, made once and shared by every viewer.
using PacketizedFrame = std::shared_ptr<const std::vector<Bytes>>;

class WebRtcSession : public PathReader, public PathPublisher {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Role { reader, publisher };

  WebRtcSession(WebRtcServer& server, Role role, std::string id, std::string pathName,
                const Offer& offer);
  ~WebRtcSession() override;

  // Called once the answer is made: joins the path (returns an error text on refusal).
  std::string attach(Path& path, const StreamDescription& description);
  void detach();

  const std::string& id() const { return id_; }
  const std::string& pathName() const { return pathName_; }
  const std::string& localUfrag() const { return localUfrag_; }
  const std::string& localPwd() const { return localPwd_; }
  const std::string& remoteUfrag() const { return remoteUfrag_; }
  Role role() const { return role_; }
  bool closed() const { return closed_; }
  bool established() const { return srtpOut_.ready(); }
  const std::string& etag() const { return etag_; }

  AnswerParams& answer() { return answer_; }

  // A valid binding request came from this link.
  void onIceCheck(const Link& from, bool nominated);
  void onDtls(std::span<const uint8_t> data, const Link& from);
  void onSrtp(std::span<const uint8_t> data, const Link& from);
  // Every 100 ms: DTLS retransmission, sender reports, time-outs. Returns false when the
  // session should end (reason in closeReason()).
  bool tick(Clock::time_point now);
  void close(std::string reason);
  const std::string& closeReason() const { return closeReason_; }

  // PathReader
  void onFrame(const FramePtr& frame) override;
  void onSourceLost() override;
  const char* readerType() const override { return "webRTCSession"; }
  std::string readerId() const override { return id_; }
  // PathPublisher
  void onReplaced() override;
  const char* sourceType() const override { return "webRTCSession"; }
  std::string sourceId() const override { return id_; }

  struct Stats {
    uint64_t packetsSent = 0, bytesSent = 0, retransmitted = 0, packetsReceived = 0;
    uint64_t dropped = 0;
  };
  const Stats& stats() const { return stats_; }

  // How long ICE and DTLS may take (tests shorten it).
  static inline Clock::duration handshakeTimeout = std::chrono::seconds(20);
  static constexpr auto kConsentTimeout = std::chrono::seconds(30);
  static constexpr size_t kRetransmitSlots = 512;
  static constexpr size_t kMaxLinks = 8;

 private:
  struct Track {
    bool enabled = false;
    uint8_t payloadType = 0;
    uint32_t ssrc = 0;
    uint16_t sequence = 0;
    uint32_t timestampBase = 0;
    uint32_t packets = 0, octets = 0;
    uint32_t clockRate = 90000;
    bool sentAny = false;
    uint32_t lastTimestamp = 0;
    Clock::time_point lastSent{};
    Clock::time_point lastReport{};
  };
  struct Retransmit {
    PacketizedFrame frame;
    uint32_t timestamp = 0;
    uint16_t sequence = 0;
    uint16_t index = 0;
    bool marker = false;
  };

  void sendRtp(Track& track, std::span<const uint8_t> payload, bool marker, uint32_t timestamp);
  void sendReports(Clock::time_point now, bool force);
  void flush();
  void send(Bytes datagram);
  void onPublisherRtp(const RtpPacket& packet);
  void onRtcp(Bytes& packet);

  WebRtcServer& server_;
  Role role_;
  std::string id_;
  std::string pathName_;
  Path* path_ = nullptr;
  bool attachedAsReader_ = false, attachedAsPublisher_ = false;
  std::string localUfrag_, localPwd_, remoteUfrag_, remotePwd_;
  std::string etag_;
  AnswerParams answer_;
  Clock::time_point created_;
  Clock::time_point lastConsent_{};
  std::vector<Link> links_;  // validated by a binding request
  std::optional<Link> selected_;
  bool nominated_ = false;
  std::unique_ptr<DtlsTransport> dtls_;
  SrtpContext srtpOut_, srtpIn_;
  bool waitingForKeyFrame_ = true;
  Track video_, audio_;
  std::array<Retransmit, kRetransmitSlots> retransmit_{};
  std::vector<Bytes> outbox_;  // protected packets waiting for one batched send
  Bytes scratch_;
  TimestampExtender extender_;
  bool haveFirst_ = false;
  int64_t firstTimestamp_ = 0;
  uint32_t receiverSsrc_ = 0;
  Clock::time_point lastReceiverReport_{};
  bool closed_ = false;
  std::string closeReason_;
  Stats stats_;
};

}  // namespace fz::mediaserver::webrtc
