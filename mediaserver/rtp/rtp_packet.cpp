/*
 * Parses and writes the big-endian RTP wire format, builds a sender report with no report blocks,
 * and unwraps RTP timestamps. parse() walks the header in order (fixed 12 bytes, CSRC list,
 * optional extension, trailing padding), checking each part against the remaining length before it
 * moves on. The payload it returns is a span that borrows the caller's buffer.
 */
#include "mediaserver/rtp/rtp_packet.h"

namespace fz::mediaserver {

std::optional<RtpPacket> RtpPacket::parse(std::span<const uint8_t> data) {
  // The top two bits of the first byte hold the version, which must be 2.
  if (data.size() < 12 || (data[0] >> 6) != 2) return std::nullopt;
  RtpPacket packet;
  bool padding = data[0] & 0x20;
  bool extension = data[0] & 0x10;
  size_t csrcCount = data[0] & 0x0F;
  packet.marker = data[1] & 0x80;
  packet.payloadType = data[1] & 0x7F;
  packet.sequenceNumber = static_cast<uint16_t>((data[2] << 8) | data[3]);
  packet.timestamp =
      (uint32_t(data[4]) << 24) | (uint32_t(data[5]) << 16) | (uint32_t(data[6]) << 8) | data[7];
  packet.ssrc =
      (uint32_t(data[8]) << 24) | (uint32_t(data[9]) << 16) | (uint32_t(data[10]) << 8) | data[11];
  // Each CSRC takes 4 bytes: a count of 2 puts the extension or payload at byte 20.
  size_t at = 12 + csrcCount * 4;
  if (at > data.size()) return std::nullopt;
  if (extension) {
    if (data.size() - at < 4) return std::nullopt;
    // The extension starts with 2 bytes of profile and 2 bytes giving its length in 32-bit words,
    // not counting those 4 header bytes.
    size_t words = (size_t(data[at + 2]) << 8) | data[at + 3];
    at += 4;
    if (data.size() - at < words * 4) return std::nullopt;
    at += words * 4;
  }
  size_t end = data.size();
  if (padding) {
    if (end == at) return std::nullopt;
    size_t pad = data[end - 1];
    // The last byte counts the padding including itself, so it must be at least 1 and must not
    // reach back into the header.
    if (pad == 0 || pad > end - at) return std::nullopt;
    end -= pad;
  }
  packet.payload = data.subspan(at, end - at);
  return packet;
}

void appendRtpHeader(Bytes& out, bool marker, uint8_t payloadType, uint16_t sequenceNumber,
                     uint32_t timestamp, uint32_t ssrc) {
  uint8_t header[12] = {0x80,
                        static_cast<uint8_t>((marker ? 0x80 : 0) | (payloadType & 0x7F)),
                        static_cast<uint8_t>(sequenceNumber >> 8),
                        static_cast<uint8_t>(sequenceNumber),
                        static_cast<uint8_t>(timestamp >> 24),
                        static_cast<uint8_t>(timestamp >> 16),
                        static_cast<uint8_t>(timestamp >> 8),
                        static_cast<uint8_t>(timestamp),
                        static_cast<uint8_t>(ssrc >> 24),
                        static_cast<uint8_t>(ssrc >> 16),
                        static_cast<uint8_t>(ssrc >> 8),
                        static_cast<uint8_t>(ssrc)};
  out.insert(out.end(), header, header + 12);
}

bool isRtcp(std::span<const uint8_t> data) {
  // A second byte from 192 to 223 is taken as an RTCP packet type.
  return data.size() >= 8 && (data[0] >> 6) == 2 && data[1] >= 192 && data[1] <= 223;
}

Bytes makeSenderReport(uint32_t ssrc, uint64_t ntpTime, uint32_t rtpTimestamp, uint32_t packets,
                       uint32_t octets) {
  Bytes report;
  auto put32 = [&](uint32_t v) {
    report.push_back(static_cast<uint8_t>(v >> 24));
    report.push_back(static_cast<uint8_t>(v >> 16));
    report.push_back(static_cast<uint8_t>(v >> 8));
    report.push_back(static_cast<uint8_t>(v));
  };
  report.push_back(0x80);
  report.push_back(200);
  report.push_back(0);
  report.push_back(6);  // length in words minus one
  put32(ssrc);
  // The 64-bit NTP value goes out as two 32-bit words, high word first.
  put32(static_cast<uint32_t>(ntpTime >> 32));
  put32(static_cast<uint32_t>(ntpTime));
  put32(rtpTimestamp);
  put32(packets);
  put32(octets);
  return report;
}

int64_t TimestampExtender::extend(uint32_t timestamp) {
  if (!started_) {
    started_ = true;
    last_ = timestamp;
    extended_ = timestamp;
    return extended_;
  }
  // The signed 32-bit difference reads any step smaller than 2^31 as forward or backward: with
  // last_ 0xFFFFFFF0 and timestamp 0x10 it adds 32, so the count keeps rising across the wrap.
  extended_ += static_cast<int32_t>(timestamp - last_);
  last_ = timestamp;
  return extended_;
}

}  // namespace fz::mediaserver
