// The media side of an RTSP session: RTP from a publisher into the path, and frames from
// the path out to a reader as interleaved RTP with RTCP sender reports.
#include "mediaserver/core/log.h"
#include "mediaserver/rtsp/rtsp_session.h"

namespace fz::mediaserver {

namespace {

// Audio payloads that are empty or larger than this are dropped before they reach the path; a
// sender report goes out for a track at most once per 5'000'000 microseconds of media time.
constexpr size_t kMaxOpusPacket = 4000;
constexpr int64_t kSenderReportEveryMicros = 5'000'000;
constexpr uint64_t kNtpUnixOffsetSeconds = 2208988800ULL;

// Packs an NTP timestamp: seconds since the NTP epoch (Unix seconds plus the 1900-to-1970 offset)
// in the upper 32 bits, and the sub-second part as a binary fraction in the lower 32. For example,
// 500000 leftover microseconds give (500000 << 32) / 1000000 = 0x80000000, which is half a second.
uint64_t ntpFromUnixMicros(int64_t micros) {
  uint64_t seconds = static_cast<uint64_t>(micros / 1000000) + kNtpUnixOffsetSeconds;
  uint64_t fraction = (static_cast<uint64_t>(micros % 1000000) << 32) / 1000000;
  return (seconds << 32) | fraction;
}

// Frames a packet for the RTSP connection: '$', the channel byte, then the packet length in two
// bytes, high byte first.
void appendInterleaved(Bytes& out, int channel, std::span<const uint8_t> packet) {
  out.push_back('$');
  out.push_back(static_cast<uint8_t>(channel));
  out.push_back(static_cast<uint8_t>(packet.size() >> 8));
  out.push_back(static_cast<uint8_t>(packet.size()));
  out.insert(out.end(), packet.begin(), packet.end());
}

}  // namespace

// channelTrack_ decides which interleaved channels carry media, so RTCP and unknown channels are
// ignored here, and packets that fail to parse are dropped silently.
void RtspSession::onInterleaved(uint8_t channel, std::span<const uint8_t> payload) {
  if (state_ != State::recording || !path_) return;  // readers' RTCP and early packets
  int track = channelTrack_[channel];
  if (track < 0) return;  // RTCP or a channel nobody set up
  auto packet = RtpPacket::parse(payload);
  if (!packet) return;
  onPublisherRtp(track, *packet);
}

// Extends the 32-bit RTP timestamp to 64 bits and rebases it so that each track starts at its own
// alignment offset. recordStart_ must already be set when the first packet arrives. Example: an
// audio track at a 48000 Hz clock whose first packet comes 20000 µs after RECORD gets alignTicks =
// 20000 * 48000 / 1000000 = 960, so its first pts is 960.
int64_t RtspSession::publisherPts(int track, uint32_t timestamp) {
  Timing& timing = timing_[track];
  int64_t extended = timing.extender.extend(timestamp);
  if (!timing.started) {
    timing.started = true;
    timing.first = extended;
    // Tracks are aligned by when their first packet arrived after RECORD.
    auto sinceRecord = std::chrono::steady_clock::now() - recordStart_;
    uint32_t clock = track == 0 ? kVideoClockRate : kAudioClockRate;
    timing.alignTicks = std::chrono::duration_cast<std::chrono::microseconds>(sinceRecord).count() *
                        clock / 1000000;
  }
  return extended - timing.first + timing.alignTicks;
}

// Video packets accumulate in the depacketizer until an access unit is complete; the pts comes
// from that unit's timestamp. Each Opus payload becomes a single audio frame, always passed to
// makeFrame with true.
void RtspSession::onPublisherRtp(int track, const RtpPacket& packet) {
  if (track == 0) {
    auto unit = depacketizer_.push(packet);
    if (!unit) return;
    auto frame = assembleVideoFrame(unit->nals, parameterSets_);
    if (!frame) return;
    int64_t pts = publisherPts(0, unit->timestamp);
    path_->publisherFrame(*this, makeFrame(TrackKind::video, frame->first, pts, frame->second));
    return;
  }
  if (packet.payload.empty() || packet.payload.size() > kMaxOpusPacket) return;
  int64_t pts = publisherPts(1, packet.timestamp);
  auto data = std::make_shared<Bytes>(packet.payload.begin(), packet.payload.end());
  path_->publisherFrame(*this, makeFrame(TrackKind::audio, true, pts, std::move(data)));
}

// When video is being sent, audio and video are both held back until a video key frame arrives; an
// audio-only reader starts at once. Once more than kMaxQueuedBytes wait in the output queue, each
// frame is dropped and the key-frame wait starts again. warnedSlow_ keeps the warning from
// repeating.
void RtspSession::onFrame(const FramePtr& frame) {
  if (closed_ || state_ != State::playing) return;
  int track = frame->kind == TrackKind::video ? 0 : 1;
  if (outgoing_[track].channel < 0) return;
  bool sendsVideo = outgoing_[0].channel >= 0;
  if (waitingForKeyFrame_) {
    // Start, or restart after dropping, at a key frame so that the decoder can follow.
    if (sendsVideo && !(track == 0 && frame->keyFrame)) return;
    waitingForKeyFrame_ = false;
  }
  if (queuedBytes_ > kMaxQueuedBytes) {
    if (!warnedSlow_) {
      logWarn("[RTSP] [session {}] the reader is too slow; dropping frames", id_);
      warnedSlow_ = true;
    }
    waitingForKeyFrame_ = true;
    return;
  }
  sendFrame(frame);
}

// The first frame sent pairs its media time with the wall clock. Every later sender report derives
// its NTP time from that single pairing, so both tracks share one mapping. The RTP timestamp is
// timestampBase plus pts, truncated to 32 bits so that it wraps.
void RtspSession::sendFrame(const FramePtr& frame) {
  int track = frame->kind == TrackKind::video ? 0 : 1;
  Outgoing& out = outgoing_[track];
  int64_t micros = frame->micros();
  if (!haveClockReference_) {
    haveClockReference_ = true;
    referenceMicros_ = micros;
    referenceWallMicros_ = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  }
  uint32_t rtpTimestamp = out.timestampBase + static_cast<uint32_t>(frame->pts);
  auto bytes = std::make_shared<Bytes>();
  // The report goes on the RTCP channel (channel + 1), ahead of this frame's packets, so its
  // packet and octet counts cover only earlier frames.
  if (!out.lastReportMicros || micros - *out.lastReportMicros >= kSenderReportEveryMicros) {
    out.lastReportMicros = micros;
    uint64_t ntp = ntpFromUnixMicros(referenceWallMicros_ + (micros - referenceMicros_));
    appendInterleaved(*bytes, out.channel + 1,
                      makeSenderReport(out.ssrc, ntp, rtpTimestamp, out.packets, out.octets));
  }
  // Every packet of a frame is collected into one buffer and enqueued together. The sequence
  // number increments per packet, and octets count payload bytes only.
  auto addPacket = [&](std::span<const uint8_t> payload, bool marker, uint8_t payloadType) {
    Bytes packet;
    packet.reserve(12 + payload.size());
    appendRtpHeader(packet, marker, payloadType, out.sequence++, rtpTimestamp, out.ssrc);
    packet.insert(packet.end(), payload.begin(), payload.end());
    appendInterleaved(*bytes, out.channel, packet);
    ++out.packets;
    out.octets += static_cast<uint32_t>(payload.size());
  };
  if (track == 0) {
    auto payloads = packetizeH264(*frame->data, kMaxRtpPayload);
    for (size_t i = 0; i < payloads.size(); ++i) {
      // The marker bit is set only on the last packet of a video frame.
      addPacket(payloads[i], i + 1 == payloads.size(), kVideoPayloadType);
    }
  } else {
    addPacket(*frame->data, true, kAudioPayloadType);
  }
  // The buffer is empty only if packetizing gave no payloads and no report was due.
  if (!bytes->empty()) enqueue(std::move(bytes));
}

}  // namespace fz::mediaserver
