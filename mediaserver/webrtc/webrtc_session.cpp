/*
 * Carries one peer's ICE-lite, DTLS and SRTP state and moves media between that peer and a Path.
 * The server feeds binding checks to onIceCheck, which chooses the selected link. It feeds DTLS
 * records to onDtls, which creates both SRTP contexts when the handshake completes, and SRTP
 * packets to onSrtp, which decrypts them and routes RTCP to onRtcp and a publisher's audio to
 * onPublisherRtp. Outgoing frames pass through onFrame and sendRtp into outbox_, and flush hands
 * them to the server as one batch; video packets are also kept in a ring so NACKs can be answered.
 * tick drives DTLS retransmission, the handshake and consent time-outs and the periodic reports,
 * and close detaches from the path once and tells the server.
 */
#include "mediaserver/webrtc/webrtc_session.h"

#include "mediaserver/core/log.h"
#include "mediaserver/media/opus.h"
#include "mediaserver/webrtc/rtcp.h"
#include "mediaserver/webrtc/webrtc_server.h"

#include <openssl/rand.h>

namespace fz::mediaserver::webrtc {
namespace {

// Seconds from the NTP epoch (1900) to the Unix epoch (1970).
constexpr uint64_t kNtpUnixOffsetSeconds = 2208988800ULL;
constexpr auto kReportEvery = std::chrono::seconds(1);
constexpr size_t kMaxOpusPacket = 4000;

// Maps each random byte onto the 62-character alphabet by remainder; for example byte 200 gives
// 200 % 62 = 14, which is 'o'.
std::string randomToken(size_t length) {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string out(length, 'a');
  std::vector<uint8_t> bytes(length);
  RAND_bytes(bytes.data(), static_cast<int>(length));
  for (size_t i = 0; i < length; ++i) out[i] = kAlphabet[bytes[i] % 62];
  return out;
}

uint32_t random32() {
  uint32_t value = 0;
  RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value);
  return value;
}

uint64_t ntpNow() {
  auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
  uint64_t seconds = static_cast<uint64_t>(micros / 1000000) + kNtpUnixOffsetSeconds;
  // Scales the sub-second microseconds to a 32-bit binary fraction: 500000 µs gives (500000 << 32)
  // / 1000000 = 2^31, which is half a second.
  uint64_t fraction = (static_cast<uint64_t>(micros % 1000000) << 32) / 1000000;
  return (seconds << 32) | fraction;
}

}  // namespace

WebRtcSession::WebRtcSession(WebRtcServer& server, Role role, std::string id,
                             std::string pathName, const Offer& offer)
    : server_(server),
      role_(role),
      id_(std::move(id)),
      pathName_(std::move(pathName)),
      localUfrag_(randomToken(16)),
      localPwd_(randomToken(32)),
      remoteUfrag_(offer.iceUfrag),
      remotePwd_(offer.icePwd),
      etag_("\"" + randomToken(12) + "\""),
      created_(Clock::now()),
      dtls_(std::make_unique<DtlsTransport>(server.identity(), offer.fingerprint)) {
  // The answer carries the local ICE credentials and the server's certificate fingerprint; only a
  // reader (viewer) session is marked as sending.
  answer_.iceUfrag = localUfrag_;
  answer_.icePwd = localPwd_;
  answer_.fingerprint = server.identity().fingerprint();
  answer_.candidates = server.candidates();
  answer_.cname = randomToken(16);
  answer_.sending = role == Role::reader;
  answer_.videoSsrc = random32() | 1;
  answer_.audioSsrc = random32() | 2;
  receiverSsrc_ = random32();
  video_.ssrc = answer_.videoSsrc;
  // Each track starts at a random sequence number and RTP timestamp base; onFrame adds frame pts
  // to that base.
  video_.sequence = static_cast<uint16_t>(random32());
  video_.timestampBase = random32();
  video_.clockRate = kVideoClockRate;
  audio_.ssrc = answer_.audioSsrc;
  audio_.sequence = static_cast<uint16_t>(random32());
  audio_.timestampBase = random32();
  audio_.clockRate = kAudioClockRate;
}

WebRtcSession::~WebRtcSession() {
  detach();
}

// Only tracks present in the answer are enabled, using the negotiated payload types; on a
// publisher refusal path_ is reset so a later detach does nothing.
std::string WebRtcSession::attach(Path& path, const StreamDescription& description) {
  if (answer_.video) {
    video_.enabled = true;
    video_.payloadType = static_cast<uint8_t>(answer_.video->payloadType);
  }
  if (answer_.audio) {
    audio_.enabled = true;
    audio_.payloadType = static_cast<uint8_t>(answer_.audio->payloadType);
  }
  // With video enabled, onFrame holds back every frame, audio included, until the first video key
  // frame; with audio only, frames flow at once.
  waitingForKeyFrame_ = video_.enabled;
  path_ = &path;
  if (role_ == Role::publisher) {
    if (auto error = path.addPublisher(*this, description); !error.empty()) {
      path_ = nullptr;
      return error;
    }
    attachedAsPublisher_ = true;
  } else {
    path.addReader(*this);
    attachedAsReader_ = true;
  }
  return "";
}

// path_ is cleared before calling the path, so a second detach from close or the destructor
// returns immediately.
void WebRtcSession::detach() {
  if (!path_) return;
  Path* path = path_;
  path_ = nullptr;
  if (attachedAsReader_) path->removeReader(*this);
  if (attachedAsPublisher_) path->removePublisher(*this);
  attachedAsReader_ = attachedAsPublisher_ = false;
}

// Idempotent: only the first reason is kept, and the server is told only once.
void WebRtcSession::close(std::string reason) {
  if (closed_) return;
  closed_ = true;
  closeReason_ = std::move(reason);
  detach();
  server_.sessionEnded(*this);
}

// Every check refreshes consent. Unknown links are admitted up to kMaxLinks; checks from extra
// links are ignored entirely. Before any nominated check arrives, each check moves the selected
// link to its sender; afterwards only nominated checks can move it.
void WebRtcSession::onIceCheck(const Link& from, bool nominated) {
  lastConsent_ = Clock::now();
  bool known = false;
  for (const auto& link : links_) known = known || link == from;
  if (!known) {
    if (links_.size() >= kMaxLinks) return;
    links_.push_back(from);
    server_.admit(*this, from);
  }
  if (nominated || !nominated_) {
    if (!selected_ || !(*selected_ == from)) {
      logDebug("[WebRTC] [session {}] peer at {}{}", id_, from.udp.address().to_string(),
               from.tcp ? " (TCP)" : "");
    }
    selected_ = from;
    nominated_ = nominated_ || nominated;
  }
}

// Packets are dropped while no link is selected; otherwise they wait in outbox_ for flush.
void WebRtcSession::send(Bytes datagram) {
  if (!selected_) return;
  outbox_.push_back(std::move(datagram));
}

// The outbox is emptied even when no link is selected, so packets never pile up.
void WebRtcSession::flush() {
  if (outbox_.empty()) return;
  if (selected_) server_.sendBatch(*selected_, outbox_);
  outbox_.clear();
}

// DTLS can arrive before ICE selects a link, so the first sender is adopted; handshake replies are
// sent in one batch before the state is examined.
void WebRtcSession::onDtls(std::span<const uint8_t> data, const Link& from) {
  if (closed_) return;
  if (!selected_) selected_ = from;
  bool wasConnected = dtls_->connected();
  for (auto& datagram : dtls_->receive(data)) send(std::move(datagram));
  flush();
  if (dtls_->failed()) {
    if (!wasConnected) logWarn("[WebRTC] [session {}] DTLS failed: {}", id_, dtls_->error());
    // A failure after the connection was up is reported as the peer closing DTLS.
    return close(dtls_->connected() ? "the peer closed DTLS" : "DTLS failed: " + dtls_->error());
  }
  // SRTP is set up once, on the transition to connected: the local key protects outgoing packets
  // and the remote key unprotects incoming ones.
  if (!wasConnected && dtls_->connected()) {
    const auto& keys = *dtls_->keys();
    if (!srtpOut_.init(keys.profile, keys.localKey, true) ||
        !srtpIn_.init(keys.profile, keys.remoteKey, false)) {
      return close("SRTP could not be set up");
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - created_);
    logInfo("[WebRTC] [session {}] established ({} ms after the offer, SRTP profile {})", id_,
            elapsed.count(), keys.profile);
  }
}

void WebRtcSession::onSrtp(std::span<const uint8_t> data, const Link&) {
  // Anything shorter than a 12-byte RTP header is ignored.
  if (closed_ || !srtpIn_.ready() || data.size() < 12) return;
  // Unprotecting works in place, so the packet is copied into the reused scratch buffer.
  scratch_.assign(data.begin(), data.end());
  // With RTP and RTCP multiplexed, a second byte in 192–223 is read as an RTCP packet type.
  if (data[1] >= 192 && data[1] <= 223) {
    if (!srtpIn_.unprotectRtcp(scratch_)) {
      ++stats_.dropped;
      return;
    }
    onRtcp(scratch_);
    return;
  }
  if (!srtpIn_.unprotectRtp(scratch_)) {
    ++stats_.dropped;  // forged, replayed or truncated
    return;
  }
  ++stats_.packetsReceived;
  auto packet = RtpPacket::parse(scratch_);
  if (!packet) return;
  // A reader's incoming RTP is counted but not used.
  if (role_ == Role::publisher) onPublisherRtp(*packet);
}

// Accepts only audio with the negotiated payload type and a payload of 1 to kMaxOpusPacket bytes.
// Timestamps are extended past wrap and made relative to the first packet: a first packet at 48000
// and a next one at 48960 give pts 0 and 960.
void WebRtcSession::onPublisherRtp(const RtpPacket& packet) {
  if (!path_ || !attachedAsPublisher_ || !audio_.enabled) return;
  if (packet.payloadType != audio_.payloadType) return;
  if (packet.payload.empty() || packet.payload.size() > kMaxOpusPacket) return;
  int64_t extended = extender_.extend(packet.timestamp);
  if (!haveFirst_) {
    haveFirst_ = true;
    firstTimestamp_ = extended;
  }
  int64_t pts = extended - firstTimestamp_;
  if (pts < 0) return;  // reordered before the first packet
  auto data = std::make_shared<Bytes>(packet.payload.begin(), packet.payload.end());
  path_->publisherFrame(*this, makeFrame(TrackKind::audio, true, pts, std::move(data)));
}

// PLI and FIR are only logged. Each video NACK is answered from the ring slot sequence %
// kRetransmitSlots (sequence 1000 uses slot 488); the stored sequence must match, because the slot
// is reused after 512 newer packets. A resent packet keeps its original sequence and timestamp.
void WebRtcSession::onRtcp(Bytes& packet) {
  auto feedback = parseRtcp(packet);
  if (feedback.pli || feedback.fir) {
    logDebug("[WebRTC] [session {}] {} PLI, {} FIR (a key frame comes every second)", id_,
             feedback.pli, feedback.fir);
  }
  for (size_t i = 0; i < feedback.nacked.size(); ++i) {
    if (feedback.nackSsrc[i] != video_.ssrc) continue;
    uint16_t sequence = feedback.nacked[i];
    const Retransmit& entry = retransmit_[sequence % kRetransmitSlots];
    if (!entry.frame || entry.sequence != sequence) continue;
    const Bytes& payload = (*entry.frame)[entry.index];
    Bytes out;
    out.reserve(12 + payload.size() + SrtpContext::kMaxTrailer);
    appendRtpHeader(out, entry.marker, video_.payloadType, sequence, entry.timestamp, video_.ssrc);
    out.insert(out.end(), payload.begin(), payload.end());
    if (!srtpOut_.protectRtp(out)) continue;
    ++stats_.retransmitted;
    send(std::move(out));
  }
  flush();
  if (feedback.bye && role_ == Role::reader) {
    logDebug("[WebRTC] [session {}] the peer sent BYE", id_);
  }
}

// The sequence number and the packet and octet counts for sender reports advance even if
// protection fails; octets count only payload bytes.
void WebRtcSession::sendRtp(Track& track, std::span<const uint8_t> payload, bool marker,
                            uint32_t timestamp) {
  Bytes out;
  out.reserve(12 + payload.size() + SrtpContext::kMaxTrailer);
  appendRtpHeader(out, marker, track.payloadType, track.sequence, timestamp, track.ssrc);
  out.insert(out.end(), payload.begin(), payload.end());
  ++track.sequence;
  ++track.packets;
  track.octets += static_cast<uint32_t>(payload.size());
  if (!srtpOut_.protectRtp(out)) {
    ++stats_.dropped;
    return;
  }
  ++stats_.packetsSent;
  stats_.bytesSent += out.size();
  send(std::move(out));
}

// A frame is sent only once SRTP is ready and a link is selected; the RTP timestamp is the track
// base plus pts, wrapping modulo 2^32.
void WebRtcSession::onFrame(const FramePtr& frame) {
  if (closed_ || !srtpOut_.ready() || !selected_) return;
  bool video = frame->kind == TrackKind::video;
  Track& track = video ? video_ : audio_;
  if (!track.enabled) return;
  if (waitingForKeyFrame_) {
    if (!(video && frame->keyFrame)) return;
    waitingForKeyFrame_ = false;
    logDebug("[WebRTC] [session {}] starts at a key frame", id_);
  }
  uint32_t timestamp = track.timestampBase + static_cast<uint32_t>(frame->pts);
  track.lastTimestamp = timestamp;
  track.lastSent = Clock::now();
  track.sentAny = true;
  if (video) {
    // Packetization is done by the server; each packet is recorded in the ring under the sequence
    // number sendRtp will give it, and the marker bit goes on the last packet.
    PacketizedFrame packets = server_.packetize(frame);
    for (size_t i = 0; i < packets->size(); ++i) {
      bool marker = i + 1 == packets->size();
      Retransmit& slot = retransmit_[video_.sequence % kRetransmitSlots];
      slot.frame = packets;
      slot.sequence = video_.sequence;
      slot.index = static_cast<uint16_t>(i);
      slot.timestamp = timestamp;
      slot.marker = marker;
      sendRtp(video_, (*packets)[i], marker, timestamp);
    }
    flush();
    server_.noteForwarded();
    return;
  } else {
    // Each audio frame goes out as one packet with the marker set.
    sendRtp(audio_, *frame->data, true, timestamp);
  }
  flush();
}

// At most one sender report per track per second unless forced, and only after the track has sent
// something. Its RTP time is extrapolated from the last sent timestamp: at 90000 Hz, 200 ms later
// adds 18000.
void WebRtcSession::sendReports(Clock::time_point now, bool force) {
  uint64_t ntp = ntpNow();
  for (Track* track : {&video_, &audio_}) {
    if (!track->enabled || !track->sentAny) continue;
    if (!force && now - track->lastReport < kReportEvery) continue;
    track->lastReport = now;
    auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - track->lastSent);
    uint32_t rtp = track->lastTimestamp +
                   static_cast<uint32_t>(elapsed.count() * int64_t(track->clockRate) / 1000000);
    Bytes report = makeSenderReport(track->ssrc, ntp, rtp, track->packets, track->octets);
    report.reserve(report.size() + SrtpContext::kMaxTrailer);
    if (srtpOut_.protectRtcp(report)) send(std::move(report));
  }
  // A publisher also sends an empty receiver report once a second.
  if (role_ == Role::publisher && now - lastReceiverReport_ >= kReportEvery) {
    lastReceiverReport_ = now;
    Bytes report = makeReceiverReport(receiverSsrc_);
    if (srtpOut_.protectRtcp(report)) send(std::move(report));
  }
  flush();
}

// Until DTLS connects, the handshake time-out counts from creation, and the reason depends on
// whether a link was ever selected; DTLS retransmits only toward a selected link. Once connected,
// 30 s without an ICE check ends the session.
bool WebRtcSession::tick(Clock::time_point now) {
  if (closed_) return false;
  if (!dtls_->connected()) {
    if (now - created_ > handshakeTimeout) {
      close(selected_ ? "DTLS did not complete in time" : "ICE did not complete in time");
      return false;
    }
    if (selected_) {
      for (auto& datagram : dtls_->onTimer()) send(std::move(datagram));
      flush();
      if (dtls_->failed()) {
        close("DTLS failed: " + dtls_->error());
        return false;
      }
    }
    return true;
  }
  if (now - lastConsent_ > kConsentTimeout) {
    close("consent expired (no ICE checks for 30 s)");
    return false;
  }
  sendReports(now, false);
  return true;
}

// The path has already dropped this reader, so path_ is cleared before close to keep detach from
// removing it again.
void WebRtcSession::onSourceLost() {
  path_ = nullptr;  // the path removed us already
  attachedAsReader_ = false;
  close("the path has no source any more");
}

// The path has already replaced this publisher, so detach must not remove it again.
void WebRtcSession::onReplaced() {
  path_ = nullptr;
  attachedAsPublisher_ = false;
  close("replaced by another publisher");
}

}  // namespace fz::mediaserver::webrtc
